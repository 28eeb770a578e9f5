// The TCP server over Asio.
#include "core/tcp_server.h"

#include <cerrno>
#include <future>

#include "core/activation_error.h"
#include "core/address_text.h"
#include "core/errors.h"
#include "core/socket_options.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

using asio::ip::tcp;

// Reads per turn of one connection before the others get theirs.
constexpr int kReadsPerTurn = 16;

}  // namespace

void TIdServerEvents::OnAccept(const std::shared_ptr<TIdPeerThread>& connection) { connection->Start(); }

TIdPeerThread::TIdPeerThread(TIdTCPServer& server, asio::ip::tcp::socket socket, TIdSocketHandle binding)
    : FServer(server), FSocket(std::move(socket)), FBinding(std::move(binding)) {}

bool TIdPeerThread::Start() {
  // Posting under the lock keeps the connect event ahead of a close that comes meanwhile.
  std::lock_guard lock(FStateMutex);
  if (FClosed || FStarted) {
    return false;
  }
  FStarted = true;
  asio::post(FSocket.get_executor(), [self = shared_from_this()] {
    asio::error_code ignored;
    self->FSocket.non_blocking(true, ignored);
    self->WaitForData();
  });
  return true;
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
  const auto deliver = [this](std::string_view bytes, TLineEnd end) { FServer.FEvents.OnExecute(*this, bytes, end); };
  try {
    for (int reads = 0; reads < kReadsPerTurn; ++reads) {
      asio::error_code error;
      const std::size_t received = FSocket.read_some(asio::buffer(FLines.Space(), FLines.SpaceSize()), error);
      if (error == asio::error::would_block || error == asio::error::try_again) {
        if (FClosing) {
          EndOfData(TConnectionEnd::Cut);
        } else {
          WaitForData();
        }
        return;
      }
      if (error) {
        // A reset and a dead peer keep what has come, as a normal end does.
        EndOfData(error == asio::error::eof ? TConnectionEnd::Closed : TConnectionEnd::PeerGone);
        return;
      }
      if (!FReceived) {
        FReceived = true;
        FServer.FEvents.OnFirstBytes(*this);
      }
      FLines.Filled(received, deliver);
    }
  } catch (const std::exception&) {
    Finish(TConnectionEnd::Cut);
    return;
  }
  if (FClosing) {
    // A sender that keeps sending does not hold up the end.
    EndOfData(TConnectionEnd::Cut);
    return;
  }
  asio::post(FSocket.get_executor(), [self = shared_from_this()] {
    if (!self->FFinished) {
      self->ReadAvailable();
    }
  });
}

void TIdPeerThread::EndOfData(TConnectionEnd end) {
  try {
    FLines.Finish(
        [this](std::string_view bytes, TLineEnd line_end) { FServer.FEvents.OnExecute(*this, bytes, line_end); });
  } catch (const std::exception&) {
    end = TConnectionEnd::Cut;
  }
  Finish(end);
}

void TIdPeerThread::Finish(TConnectionEnd end) {
  if (FFinished) {
    return;
  }
  FFinished = true;
  bool taken = false;
  try {
    taken = FServer.FEvents.OnDisconnect(*this, end);
  } catch (const std::exception&) {
    // The connection is closed and forgotten all the same; nothing here is shown.
  }
  asio::error_code ignored;
  if (end != TConnectionEnd::Closed || !taken) {
    FSocket.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  // The close comes only after the disconnect event has closed the job file, so a sender
  // waiting for it knows that the job was taken.
  FSocket.close(ignored);
  FServer.Forget(shared_from_this());
}

TIdTCPServer::TIdTCPServer(TIdServerEvents& events) : FEvents(events) {}

TIdTCPServer::~TIdTCPServer() {
  SetActive(false);
  FLoops.Stop();
  std::lock_guard lock(FMutex);
  FConnections.clear();
  FAcceptors.clear();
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
      RaiseActivationError(EINVAL);
    }
    if (binding.Port < 0 || binding.Port > 65535) {
      RaiseActivationError(EINVAL);
    }
    auto acceptor = std::make_shared<tcp::acceptor>(FLoops.First());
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
      RaiseActivationError(error.value());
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
  FEvents.OnActivated();
  for (const auto& acceptor : acceptors) {
    asio::post(FLoops.First(), [this, acceptor] { Accept(acceptor); });
  }
}

void TIdTCPServer::Deactivate() {
  FEvents.OnDeactivating();
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  std::vector<std::shared_ptr<TIdPeerThread>> connections;
  {
    std::lock_guard lock(FMutex);
    FActive = false;
    acceptors.swap(FAcceptors);
    connections.assign(FConnections.begin(), FConnections.end());
  }
  std::promise<void> listening_stopped;
  asio::post(FLoops.First(), [&acceptors, &listening_stopped] {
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
  acceptor->async_accept(FLoops.Next(), [this, acceptor](const asio::error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor->is_open()) {
      return;
    }
    // Senders wait in the listening queue meanwhile; said once, not at every try, and the
    // recovery only once a connection was taken again.
    const bool starved = error.value() == EMFILE || error.value() == ENFILE;
    if (starved && !FStarved) {
      FStarved = true;
      FEvents.OnAcceptStarved(SystemErrorText(error.value()));
    } else if (!error && FStarved) {
      FStarved = false;
      FEvents.OnAcceptRecovered();
    }
    if (error) {
      // Out of descriptors or memory for the moment: try again shortly instead of spinning.
      auto timer = std::make_shared<asio::steady_timer>(FLoops.First(), std::chrono::milliseconds(100));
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
  SetKeepAlive(socket.native_handle());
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
