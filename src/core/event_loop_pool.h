// The I/O threads: one Asio event loop each. Only the TCP server uses it.
#pragma once

#include <asio.hpp>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel {

class TEventLoopPool {
 public:
  // At least two, so that a job whose file writes are slow holds up only the jobs on its
  // own loop.
  TEventLoopPool();
  // Stops first if not yet stopped.
  ~TEventLoopPool();
  TEventLoopPool(const TEventLoopPool&) = delete;
  TEventLoopPool& operator=(const TEventLoopPool&) = delete;

  // The first loop; the server accepts there.
  asio::io_context& First() { return FLoops.front()->Context; }
  // The loops in turn, for the connections as they are accepted; from the first loop only.
  asio::io_context& Next();
  // Ends the loops and joins their threads; what is still queued there is not run.
  void Stop();

 private:
  struct TEventLoop {
    asio::io_context Context{1};
    asio::executor_work_guard<asio::io_context::executor_type> Work{Context.get_executor()};
    std::thread Thread;
  };

  std::vector<std::unique_ptr<TEventLoop>> FLoops;
  std::size_t FNext = 0;
  bool FStopped = false;
};

}  // namespace vantrel
