// A small TCP server over Asio: listening bindings, an active switch, and for every
// accepted connection one ordered run of connect, line and disconnect events. Only the job
// server's implementation uses it; no header outside the core includes it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

// A listening binding (IP, Port) or, for a connection, its local and peer ends.
struct TIdSocketHandle {
  std::string IP;
  int Port = 0;
  std::string PeerIP;
  int PeerPort = 0;
};

// What a piece of received data holds.
enum class TLineEnd {
  LineFeed,      // one or more whole lines, each with its line feed (and what came before it)
  Continued,     // the first or a middle piece of a line longer than the read buffer
  Unterminated,  // the bytes after the last line feed when the connection ended
};

class TIdPeerThread;

// Whatever the events keep per connection.
class TIdPeerData {
 public:
  virtual ~TIdPeerData() = default;
};

// The events run on the server's I/O threads; those of one connection one after another.
// An exception that leaves OnConnect or OnExecute ends the connection with a reset, since
// its data was not taken whole; OnDisconnect runs all the same.
class TIdServerEvents {
 public:
  virtual ~TIdServerEvents() = default;
  // A connection was accepted. Its events run once Start() is called on it, now or later.
  virtual void OnAccept(const std::shared_ptr<TIdPeerThread>& connection);
  virtual void OnConnect(TIdPeerThread& connection) = 0;
  virtual void OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) = 0;
  virtual void OnDisconnect(TIdPeerThread& connection) = 0;
};

class TIdTCPServer;

class TIdPeerThread : public std::enable_shared_from_this<TIdPeerThread> {
 public:
  TIdPeerThread(TIdTCPServer& server, asio::ip::tcp::socket socket, TIdSocketHandle binding);
  TIdPeerThread(const TIdPeerThread&) = delete;
  TIdPeerThread& operator=(const TIdPeerThread&) = delete;

  // Local address and port (the port the connection arrived on), and the peer's.
  const TIdSocketHandle& Binding() const { return FBinding; }

  // Runs the connection's events. False when the connection was closed before it started.
  bool Start();
  // The sender reset the connection before any of its bytes arrived. For the connect event.
  bool ResetBeforeData();

  std::unique_ptr<TIdPeerData> Data;

 private:
  friend class TIdTCPServer;

  enum class TEnding { Graceful, Reset };

  void Close();
  void Run();
  void WaitForData();
  void ReadAvailable();
  void DeliverLines(std::size_t scan_from);
  // Hands over the unterminated rest, then finishes.
  void EndOfData(TEnding ending);
  void Finish(TEnding ending);

  TIdTCPServer& FServer;
  asio::ip::tcp::socket FSocket;  // its executor is the one event loop the connection runs on
  const TIdSocketHandle FBinding;

  std::mutex FStateMutex;
  bool FStarted = false;
  bool FClosed = false;

  // Touched only on the connection's event loop.
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
  bool FClosing = false;  // the server is deactivating: read what has come, then end
  bool FFinished = false;
};

class TIdTCPServer {
 public:
  explicit TIdTCPServer(TIdServerEvents& events);
  ~TIdTCPServer();
  TIdTCPServer(const TIdTCPServer&) = delete;
  TIdTCPServer& operator=(const TIdTCPServer&) = delete;

  // Where to listen; after an activation each item holds the address and port the system
  // bound. The empty IP means every local address. Read and written on the applying thread.
  std::vector<TIdSocketHandle> Bindings{{"127.0.0.1", 8090, {}, 0}};
  // Longest wait, on deactivation, for open connections to finish their disconnect events.
  std::chrono::milliseconds TerminateWaitTime{5000};

  bool Active() const;
  // Activation binds every binding or none and raises EIdCouldNotBindSocket or
  // EIdSocketError. Deactivation stops listening and ends every open connection: what has
  // arrived still reaches its events, the sender sees a reset, and the call waits, bounded by
  // TerminateWaitTime, until the disconnect events have run.
  void SetActive(bool active);

  // Bytes read from a connection at a time; a longer line reaches OnExecute in pieces.
  static constexpr std::size_t ReadBufferSize = 512 * 1024;

 private:
  friend class TIdPeerThread;

  void Activate();
  void Deactivate();
  void Accept(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor);
  void Accepted(asio::ip::tcp::socket socket);
  void Forget(const std::shared_ptr<TIdPeerThread>& connection);

  // One event loop per I/O thread. A connection stays on the loop it was accepted onto: its
  // events run one after another on one thread, and its data stays with one core.
  struct TEventLoop {
    asio::io_context Context{1};
    asio::executor_work_guard<asio::io_context::executor_type> Work{Context.get_executor()};
    std::thread Thread;
  };

  TIdServerEvents& FEvents;
  std::vector<std::unique_ptr<TEventLoop>> FLoops;
  // The first loop also accepts; acceptors and FNextLoop are touched only there.
  std::size_t FNextLoop = 0;

  mutable std::mutex FMutex;
  std::condition_variable FConnectionsEnded;
  bool FActive = false;
  std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> FAcceptors;
  std::set<std::shared_ptr<TIdPeerThread>> FConnections;
};

}  // namespace vantrel
