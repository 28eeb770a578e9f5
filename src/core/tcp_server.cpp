// The TCP server over Asio.
#include "core/tcp_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

#include "core/address_text.h"
#include "core/errors.h"

namespace vantrel {

namespace {

using asio::ip::tcp;

// Dead peers are noticed after about two minutes instead of the system's two hours; a live
// but silent sender answers the probes and keeps its job.
void SetKeepAlive(tcp::socket& socket) {
  asio::error_code ignored;
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
  const int idle = 60;
  const int interval = 10;
  const int count = 6;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

[[noreturn]] void RaiseActivationError(const asio::error_code& error) {
  if (error == asio::error::address_in_use) {
    throw EIdCouldNotBindSocket();
  }
  throw EIdSocketError(error.value(), error.message());
}

// At least two, so that a job whose file writes are slow holds up only the jobs on its own loop.
unsigned EventLoopCount() {
  return std::max(2U, std::thread::hardware_concurrency());
}

// Reads per turn of one connection before the others get theirs.
constexpr int kReadsPerTurn = 16;

}  // namespace

void TIdServerEvents::OnAccept(const std::shared_ptr<TIdPeerThread>& connection) {
  connection->Start();
}

TIdPeerThread::TIdPeerThread(TIdTCPServer& server, asio::ip::tcp::socket socket, TIdSocketHandle binding)
    : FServer(server),
      FSocket(std::move(socket)),
      FBinding(std::move(binding)) {}

bool TIdPeerThread::Start() {
  // Posting under the lock keeps the connect event ahead of a close that comes meanwhile.
  std::lock_guard lock(FStateMutex);
  if (FClosed || FStarted) {
    return false;
  }
  FStarted = true;
  asio::post(FSocket.get_executor(), [self = shared_from_this()] { self->Run(); });
  return true;
}

bool TIdPeerThread::ResetBeforeData() {
  char byte = 0;
  // Received bytes come before a reset, so an error here means none came.
  return ::recv(FSocket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == ECONNRESET;
}

void TIdPeerThread::Close() {
  std::lock_guard lock(FStateMutex);
  FClosed = true;
  asio::post(FSocket.get_executor(), [self = shared_from_this(), started = FStarted] {
    if (started) {
      // What has arrived so far still goes into the job; then the connection ends.
      self->FClosing = true;
      asio::error_code ignored;
      self->FSocket.cancel(ignored);
    } else {
      asio::error_code ignored;
      self->FSocket.set_option(asio::socket_base::linger(true, 0), ignored);
      self->FSocket.close(ignored);
      self->FServer.Forget(self);
    }
  });
}

void TIdPeerThread::Run() {
  try {
    FServer.FEvents.OnConnect(*this);
  } catch (const std::exception&) {
    // The connection ends here; its disconnect event reports what became of the job.
    Finish(TEnding::Reset);
    return;
  }
  asio::error_code ignored;
  FSocket.non_blocking(true, ignored);
  WaitForData();
}

void TIdPeerThread::WaitForData() {
  // Whatever ends the wait, the read that follows tells what there is.
  FSocket.async_wait(tcp::socket::wait_read,
                     asio::bind_executor(FSocket.get_executor(), [self = shared_from_this()](const asio::error_code&) {
                       if (!self->FFinished) {
                         self->ReadAvailable();
                       }
                     }));
}

void TIdPeerThread::ReadAvailable() {
  // The buffer is taken only once data arrives, so idle connections cost no buffer.
  if (!FBuffer) {
    FBuffer = std::make_unique_for_overwrite<char[]>(TIdTCPServer::ReadBufferSize);
  }
  try {
    for (int reads = 0; reads < kReadsPerTurn; ++reads) {
      asio::error_code error;
      const std::size_t received =
          FSocket.read_some(asio::buffer(FBuffer.get() + FFill, TIdTCPServer::ReadBufferSize - FFill), error);
      if (error == asio::error::would_block || error == asio::error::try_again) {
        if (FClosing) {
          EndOfData(TEnding::Reset);
        } else {
          WaitForData();
        }
        return;
      }
      if (error) {
        // A normal end and a reset both keep what has come.
        EndOfData(error == asio::error::eof ? TEnding::Graceful : TEnding::Reset);
        return;
      }
      const std::size_t scan_from = FFill;
      FFill += received;
      DeliverLines(scan_from);
    }
  } catch (const std::exception&) {
    Finish(TEnding::Reset);
    return;
  }
  if (FClosing) {
    // A sender that keeps sending does not hold up the end.
    EndOfData(TEnding::Reset);
    return;
  }
  asio::post(FSocket.get_executor(), [self = shared_from_this()] {
    if (!self->FFinished) {
      self->ReadAvailable();
    }
  });
}

void TIdPeerThread::EndOfData(TEnding ending) {
  try {
    if (FFill > 0) {
      FServer.FEvents.OnExecute(*this, std::string_view(FBuffer.get(), FFill), TLineEnd::Unterminated);
    }
  } catch (const std::exception&) {
    ending = TEnding::Reset;
  }
  Finish(ending);
}

void TIdPeerThread::DeliverLines(std::size_t scan_from) {
  char* const buffer = FBuffer.get();
  // Bytes before scan_from hold no line feed; they were looked at after the previous read.
  const char* last_line_feed = static_cast<const char*>(::memrchr(buffer + scan_from, '\n', FFill - scan_from));
  if (last_line_feed != nullptr) {
    const std::size_t lines = static_cast<std::size_t>(last_line_feed - buffer) + 1;
    FServer.FEvents.OnExecute(*this, std::string_view(buffer, lines), TLineEnd::LineFeed);
    FFill -= lines;
    std::memmove(buffer, buffer + lines, FFill);
  } else if (FFill == TIdTCPServer::ReadBufferSize) {
    // A line longer than the buffer goes on in pieces. A carriage return at the end stays
    // behind: whether it is part of the line depends on the byte that follows it.
    const std::size_t piece = buffer[FFill - 1] == '\r' ? FFill - 1 : FFill;
    FServer.FEvents.OnExecute(*this, std::string_view(buffer, piece), TLineEnd::Continued);
    FFill -= piece;
    std::memmove(buffer, buffer + piece, FFill);
  }
}

void TIdPeerThread::Finish(TEnding ending) {
  if (FFinished) {
    return;
  }
  FFinished = true;
  asio::error_code ignored;
  if (ending == TEnding::Reset) {
    FSocket.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  try {
    FServer.FEvents.OnDisconnect(*this);
  } catch (const std::exception&) {
    // The connection is closed and forgotten all the same; nothing here is shown.
  }
  // The close comes only after the disconnect event has closed the job file, so a sender
  // waiting for it knows that the job was taken.
  FSocket.close(ignored);
  FBuffer.reset();
  FServer.Forget(shared_from_this());
}

TIdTCPServer::TIdTCPServer(TIdServerEvents& events) : FEvents(events) {
  const unsigned count = EventLoopCount();
  for (unsigned i = 0; i < count; ++i) {
    FLoops.push_back(std::make_unique<TEventLoop>());
  }
  for (auto& loop : FLoops) {
    loop->Thread = std::thread([context = &loop->Context] { context->run(); });
  }
}

TIdTCPServer::~TIdTCPServer() {
  SetActive(false);
  for (auto& loop : FLoops) {
    loop->Work.reset();
    loop->Context.stop();
  }
  for (auto& loop : FLoops) {
    loop->Thread.join();
  }
  {
    std::lock_guard lock(FMutex);
    FConnections.clear();
    FAcceptors.clear();
  }
  // The first loop goes first: an accept still queued there holds a socket made for
  // another loop, which must still exist when that accept is thrown away.
  for (auto& loop : FLoops) {
    loop.reset();
  }
}

bool TIdTCPServer::Active() const {
  std::lock_guard lock(FMutex);
  return FActive;
}

void TIdTCPServer::SetActive(bool active) {
  if (active == Active()) {
    return;
  }
  if (active) {
    Activate();
  } else {
    Deactivate();
  }
}

void TIdTCPServer::Activate() {
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  std::vector<TIdSocketHandle> bound = Bindings;
  for (TIdSocketHandle& binding : bound) {
    const auto address = ParseAddressText(binding.IP);
    if (!address) {
      RaiseActivationError(asio::error::invalid_argument);
    }
    if (binding.Port < 0 || binding.Port > 65535) {
      RaiseActivationError(asio::error::invalid_argument);
    }
    auto acceptor = std::make_shared<tcp::acceptor>(FLoops.front()->Context);
    const tcp::endpoint endpoint(asio::ip::address_v4(*address), static_cast<unsigned short>(binding.Port));
    asio::error_code error;
    acceptor->open(endpoint.protocol(), error);
    if (!error) {
      acceptor->set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
      acceptor->bind(endpoint, error);
    }
    // Many senders may connect at once; a short queue would make the kernel drop their
    // first attempts and delay them by a retransmission each.
    if (!error) {
      acceptor->listen(asio::socket_base::max_listen_connections, error);
    }
    tcp::endpoint local;
    if (!error) {
      local = acceptor->local_endpoint(error);
    }
    if (error) {
      // The acceptors opened so far close as they go out of scope.
      RaiseActivationError(error);
    }
    binding.IP = local.address().to_string();
    binding.Port = local.port();
    acceptors.push_back(std::move(acceptor));
  }
  Bindings = std::move(bound);
  {
    std::lock_guard lock(FMutex);
    FActive = true;
    FAcceptors = acceptors;
  }
  for (const auto& acceptor : acceptors) {
    asio::post(FLoops.front()->Context, [this, acceptor] { Accept(acceptor); });
  }
}

void TIdTCPServer::Deactivate() {
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  std::vector<std::shared_ptr<TIdPeerThread>> connections;
  {
    std::lock_guard lock(FMutex);
    FActive = false;
    acceptors.swap(FAcceptors);
    connections.assign(FConnections.begin(), FConnections.end());
  }
  std::promise<void> listening_stopped;
  asio::post(FLoops.front()->Context, [&acceptors, &listening_stopped] {
    for (const auto& acceptor : acceptors) {
      asio::error_code ignored;
      acceptor->close(ignored);
    }
    listening_stopped.set_value();
  });
  listening_stopped.get_future().wait();
  for (const auto& connection : connections) {
    connection->Close();
  }
  connections.clear();
  std::unique_lock lock(FMutex);
  FConnectionsEnded.wait_for(lock, TerminateWaitTime, [this] { return FConnections.empty(); });
}

void TIdTCPServer::Accept(const std::shared_ptr<tcp::acceptor>& acceptor) {
  asio::io_context& loop = FLoops[FNextLoop]->Context;
  FNextLoop = (FNextLoop + 1) % FLoops.size();
  acceptor->async_accept(loop, [this, acceptor](const asio::error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor->is_open()) {
      return;
    }
    if (error) {
      // Out of descriptors or memory for the moment: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(FLoops.front()->Context, std::chrono::milliseconds(100));
      timer->async_wait([this, acceptor, timer](const asio::error_code&) {
        if (acceptor->is_open()) {
          Accept(acceptor);
        }
      });
      return;
    }
    Accepted(std::move(socket));
    Accept(acceptor);
  });
}

void TIdTCPServer::Accepted(tcp::socket socket) {
  asio::error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  tcp::endpoint peer;
  if (!error) {
    peer = socket.remote_endpoint(error);
  }
  if (error) {
    return;  // gone before it could be looked at; nothing was received
  }
  SetKeepAlive(socket);
  auto connection = std::make_shared<TIdPeerThread>(
      *this, std::move(socket),
      TIdSocketHandle{local.address().to_string(), local.port(), peer.address().to_string(), peer.port()});
  {
    std::lock_guard lock(FMutex);
    if (!FActive) {
      return;
    }
    FConnections.insert(connection);
  }
  FEvents.OnAccept(connection);
}

void TIdTCPServer::Forget(const std::shared_ptr<TIdPeerThread>& connection) {
  std::lock_guard lock(FMutex);
  FConnections.erase(connection);
  if (FConnections.empty()) {
    FConnectionsEnded.notify_all();
  }
}

}  // namespace vantrel
