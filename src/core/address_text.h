// Address text: dotted IPv4 addresses as four blank-padded octets, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// One octet as three characters, right-aligned with blanks; 0 for anything that is no
// integer text from 0 to 255.
std::string OctetText(std::string_view octet);

// The 15-character address text: the first four dot-separated parts of the text, each
// through OctetText; missing parts count as 0 and anything after the fourth is dropped.
std::string NormalizeAddress(std::string_view address);

// Plain dotted decimal of an address in network byte order (192.168.0.10).
std::string AddressToText(std::uint32_t network_order_address);

// Parses the text a binding holds, address text or plain dotted decimal, as four integer
// texts split at "."; the empty text means every local address (0.0.0.0). Gives the address
// in host byte order, or nothing when the text is no address.
std::optional<std::uint32_t> ParseAddressText(std::string_view address);

}  // namespace vantrel
