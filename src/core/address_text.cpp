// Address text helpers.
#include "core/address_text.h"

#include <array>
#include <cstdio>

#include "core/integer_text.h"

namespace vantrel {

// Converts IPv4 addresses between the blank-padded text, plain dotted decimal and a 32-bit number.
// NormalizeAddress is lenient and turns bad or missing parts into 0 through OctetText, while
// ParseAddressText rejects them. The number's byte order differs by direction: AddressToText takes
// network order, ParseAddressText gives host order.
std::string OctetText(std::string_view octet) {
  const auto value = TryStrToInt(octet);
  const unsigned shown = (value && *value >= 0 && *value <= 255) ? static_cast<unsigned>(*value) : 0U;
  std::array<char, 8> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%3u", shown);
  return buffer.data();
}

// "10.1" gives " 10.  1.  0.  0": parts never reached stay empty views, which OctetText shows as
// 0.
std::string NormalizeAddress(std::string_view address) {
  std::array<std::string_view, 4> parts{};
  std::string_view rest = address;
  for (std::size_t taken = 0; !rest.empty() && taken < parts.size(); ++taken) {
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
      parts[taken] = rest;
      rest = {};
    } else {
      parts[taken] = rest.substr(0, dot);
      rest.remove_prefix(dot + 1);
    }
  }
  return OctetText(parts[0]) + "." + OctetText(parts[1]) + "." + OctetText(parts[2]) + "." + OctetText(parts[3]);
}

std::string AddressToText(std::uint32_t network_order_address) {
  // Network order puts the first octet at the lowest address, so reading bytes from memory works
  // on any host.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&network_order_address);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

std::optional<std::uint32_t> ParseAddressText(std::string_view address) {
  if (address.empty()) {
    return 0U;
  }
  std::uint32_t result = 0;
  std::string_view rest = address;
  for (int field = 0; field < 4; ++field) {
    const std::size_t dot = rest.find('.');
    // The first three fields need a dot after them and the fourth must have none: "1.2.3" fails at
    // field 2, "1.2.3.4.5" at field 3.
    if ((field < 3) == (dot == std::string_view::npos)) {
      return std::nullopt;
    }
    const auto value = TryStrToInt(rest.substr(0, dot));
    if (!value || *value < 0 || *value > 255) {
      return std::nullopt;
    }
    result = (result << 8) | static_cast<std::uint32_t>(*value);
    rest = field < 3 ? rest.substr(dot + 1) : std::string_view{};
  }
  return result;
}

}  // namespace vantrel
