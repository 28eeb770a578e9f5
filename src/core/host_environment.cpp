// The host environment on POSIX.
#include "core/host_environment.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace vantrel {

namespace {

bool IsLoopback(std::uint32_t network_order_address) { return (ntohl(network_order_address) >> 24) == 127; }

std::optional<std::uint32_t> FirstInterfaceAddress() {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    return std::nullopt;
  }
  std::optional<std::uint32_t> found;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    if (!IsLoopback(address)) {
      found = address;
    }
  }
  ::freeifaddrs(interfaces);
  return found;
}

std::optional<std::uint32_t> FirstResolvedAddress() {
  std::array<char, 256> host_name{};
  // The last byte is held back and stays zero, so the name is terminated even if it is cut.
  if (::gethostname(host_name.data(), host_name.size() - 1) != 0) {
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host_name.data(), nullptr, &hints, &results) != 0 || results == nullptr) {
    return std::nullopt;
  }
  const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(results);
  return address;
}

}  // namespace

std::uint32_t TPosixHostEnvironment::FirstLocalAddress() {
  if (auto address = FirstInterfaceAddress()) {
    return *address;
  }
  if (auto address = FirstResolvedAddress()) {
    return *address;
  }
  return htonl(INADDR_LOOPBACK);
}

std::optional<std::string> TPosixHostEnvironment::Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nullopt, one set to nothing an empty string.
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace vantrel
