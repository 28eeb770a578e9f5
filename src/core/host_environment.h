// What start-up asks of the host: its first IPv4 address and environment variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

class THostEnvironment {
 public:
  virtual ~THostEnvironment() = default;
  // The host's first IPv4 address in network byte order; loopback when it has none.
  virtual std::uint32_t FirstLocalAddress() = 0;
  virtual std::optional<std::string> Variable(const std::string& name) = 0;
};

// The first non-loopback IPv4 interface address, else the resolver's first address for the
// host name, else 127.0.0.1; and the process environment.
class TPosixHostEnvironment : public THostEnvironment {
 public:
  std::uint32_t FirstLocalAddress() override;
  std::optional<std::string> Variable(const std::string& name) override;
};

}  // namespace vantrel
