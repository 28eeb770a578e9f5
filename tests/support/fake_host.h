// A host whose first address and environment the test sets.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/host_environment.h"

namespace vantrel::testing {

class TFakeHost : public THostEnvironment {
 public:
  std::uint32_t FirstLocalAddress() override { return Address; }
  std::optional<std::string> Variable(const std::string& name) override {
    const auto found = Variables.find(name);
    return found == Variables.end() ? std::nullopt : std::optional(found->second);
  }

  // Network byte order, as the host gives it.
  std::uint32_t Address = htonl(INADDR_LOOPBACK);
  std::map<std::string, std::string> Variables;
};

}  // namespace vantrel::testing
