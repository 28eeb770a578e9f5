// Integer text: the one conversion used for address octets and the port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Accepts optional leading blanks, an optional sign and decimal digits, or a hexadecimal
// number introduced by "$", "x", "X", "0x" or "0X"; nothing may follow, and the value must
// fit a 32-bit signed integer. Anything else, the empty text included, gives no value.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but raises EConvertError "'%s' ist kein gültiger Integerwert".
std::int32_t StrToInt(std::string_view text);

// Removes leading and trailing blanks and control characters.
std::string Trim(std::string_view text);

}  // namespace vantrel
