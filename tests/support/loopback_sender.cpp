// The loopback sender.
#include "loopback_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "patience.h"

namespace vantrel::testing {

// Plays one job from the client's end of a TCP connection. The constructor binds the source
// address before connecting, and on failure closes the socket itself, since a throwing constructor
// runs no destructor. Send pushes the bytes, then Finish half-closes and reads until the server
// ends, or Reset cuts the connection off. A failed send is remembered for Finish to judge the
// ending by.
TSender::TSender(const std::string& source_address, int port) {
  FDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FDescriptor < 0) {
    throw std::runtime_error("socket");
  }
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, source_address.c_str(), &source.sin_addr);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  timeval timeout{static_cast<time_t>(kPatience.count()), 0};
  ::setsockopt(FDescriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::bind(FDescriptor, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(FDescriptor, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    // Saved first, because close may overwrite errno.
    const int error_number = errno;
    ::close(FDescriptor);
    throw std::runtime_error("connect: " + std::string(std::strerror(error_number)));
  }
}

TSender::~TSender() {
  if (FDescriptor >= 0) {
    ::close(FDescriptor);
  }
}

void TSender::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // With MSG_NOSIGNAL a broken connection gives an error instead of a SIGPIPE that would kill
    // the test process. Short sends resume: after 600 of 1000 bytes, the next call offers 400.
    const ssize_t n = ::send(FDescriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // The server ended the connection early; a reset shows only here, not again on recv.
      FBroken = true;
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

TEnding TSender::Finish() {
  ::shutdown(FDescriptor, SHUT_WR);
  char discard[256];
  // A converter the server started in this process may end meanwhile: its SIGCHLD breaks off
  // a receive with a timeout even where the handler asks for restarts.
  ssize_t n = 0;
  do {
    n = ::recv(FDescriptor, discard, sizeof discard, 0);
  } while (n > 0 || (n < 0 && errno == EINTR));
  // The receive timeout shows up as EAGAIN: the connection is still open, neither closed nor
  // reset.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    throw std::runtime_error("the server did not end the connection");
  }
  return n == 0 && !FBroken ? TEnding::Closed : TEnding::Reset;
}

void TSender::Reset() {
  // Lingering for zero seconds makes close drop unsent data and send a reset.
  const linger abort{1, 0};
  ::setsockopt(FDescriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(FDescriptor);
  // Keeps the destructor from closing a descriptor number that may since have been reused.
  FDescriptor = -1;
}

TEnding SendJob(const std::string& source_address, int port, const std::string& bytes) {
  TSender sender(source_address, port);
  sender.Send(bytes);
  return sender.Finish();
}

}  // namespace vantrel::testing
