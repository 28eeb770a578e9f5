// A small TCP server over Asio: listening bindings, an active switch, and for every
// accepted connection one ordered run of data and disconnect events. Only the job server's
// implementation uses it; no header outside the core includes it.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_loop_pool.h"
#include "core/line_splitter.h"

namespace vantrel {

// A listening binding (IP, Port) or, for a connection, its local and peer ends.
struct TIdSocketHandle {
  std::string IP;
  int Port = 0;
  std::string PeerIP;
  int PeerPort = 0;
};

// How a connection's data ended.
enum class TConnectionEnd {
  Closed,    // the sender closed it after its last byte
  PeerGone,  // the sender reset it, or stopped answering the keep-alive probes
  Cut,       // this side ended it: the server deactivated, or an event raised
};

class TIdPeerThread;

// Whatever the events keep per connection.
class TIdPeerData {
 public:
  virtual ~TIdPeerData() = default;
};

// The events run on the server's I/O threads; those of one connection one after another.
// An exception that leaves OnExecute ends the connection with a reset, since its data was
// not taken whole; OnDisconnect runs all the same.
class TIdServerEvents {
 public:
  virtual ~TIdServerEvents() = default;
  // A connection was accepted. Its events run once Start() is called on it, now or later.
  virtual void OnAccept(const std::shared_ptr<TIdPeerThread>& connection);
  // The first bytes have arrived, before any line is whole.
  virtual void OnFirstBytes(TIdPeerThread& connection) = 0;
  virtual void OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) = 0;
  // True when the job was taken: the sender sees an orderly close, else a reset.
  virtual bool OnDisconnect(TIdPeerThread& connection, TConnectionEnd end) = 0;
  // The server listens now.
  virtual void OnActivated() {}
  // The server is about to end its connections; new jobs are no longer taken.
  virtual void OnDeactivating() {}
  // Accepting fails for want of descriptors (with the system's text), or works again.
  virtual void OnAcceptStarved(const std::string& reason) = 0;
  virtual void OnAcceptRecovered() = 0;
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

  std::unique_ptr<TIdPeerData> Data;

 private:
  friend class TIdTCPServer;

  void Close();
  void WaitForData();
  void ReadAvailable();
  // Hands over the unterminated rest, then finishes.
  void EndOfData(TConnectionEnd end);
  void Finish(TConnectionEnd end);

  TIdTCPServer& FServer;
  asio::ip::tcp::socket FSocket;  // its executor is the one event loop the connection runs on
  const TIdSocketHandle FBinding;

  std::mutex FStateMutex;
  bool FStarted = false;
  bool FClosed = false;

  // Touched only on the connection's event loop.
  TLineSplitter FLines;
  bool FReceived = false;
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
  static constexpr std::size_t ReadBufferSize = TLineSplitter::BufferSize;

 private:
  friend class TIdPeerThread;

  void Activate();
  void Deactivate();
  void Accept(const std::shared_ptr<asio::ip::tcp::acceptor>& acceptor);
  void Accepted(asio::ip::tcp::socket socket);
  void Forget(const std::shared_ptr<TIdPeerThread>& connection);

  TIdServerEvents& FEvents;
  // A connection stays on the loop it was accepted onto: its events run one after another on
  // one thread, and its data stays with one core. The first loop also accepts; the acceptors
  // and FStarved are touched only there.
  TEventLoopPool FLoops;
  bool FStarved = false;

  mutable std::mutex FMutex;
  std::condition_variable FConnectionsEnded;
  bool FActive = false;
  std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> FAcceptors;
  std::set<std::shared_ptr<TIdPeerThread>> FConnections;
};

}  // namespace vantrel
