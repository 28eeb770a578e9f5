// The I/O threads.
#include "core/event_loop_pool.h"

#include <algorithm>

namespace vantrel {

TEventLoopPool::TEventLoopPool() {
  const unsigned count = std::max(2U, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < count; ++i) {
    FLoops.push_back(std::make_unique<TEventLoop>());
  }
  for (auto& loop : FLoops) {
    loop->Thread = std::thread([context = &loop->Context] { context->run(); });
  }
}

TEventLoopPool::~TEventLoopPool() {
  Stop();
  // The first loop goes first: an accept still queued there holds a socket made for
  // another loop, which must still exist when that accept is thrown away.
  for (auto& loop : FLoops) {
    loop.reset();
  }
}

asio::io_context& TEventLoopPool::Next() {
  asio::io_context& loop = FLoops[FNext]->Context;
  FNext = (FNext + 1) % FLoops.size();
  return loop;
}

void TEventLoopPool::Stop() {
  if (FStopped) {
    return;
  }
  FStopped = true;
  for (auto& loop : FLoops) {
    loop->Work.reset();
    loop->Context.stop();
  }
  for (auto& loop : FLoops) {
    loop->Thread.join();
  }
}

}  // namespace vantrel
