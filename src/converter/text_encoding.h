// Text bytes into UTF-8: valid UTF-8 stays as it is, anything else is read in a fallback
// character set, since Latin-1 and the DOS code pages cannot be told apart by content.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The fallback when none is chosen.
inline constexpr const char* kDefaultTextEncoding = "ISO-8859-1";

bool IsValidUtf8(std::string_view text);

// The text in UTF-8, without a byte order mark; fallback is any character set name iconv
// knows (ISO-8859-1, CP437, CP850, ...). Raises EConversionError for an unknown name.
std::string TextToUtf8(std::string_view text, const std::string& fallback);

}  // namespace vantrel
