// Text encodings through iconv.
#include "converter/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "converter/conversion_error.h"

namespace vantrel {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// The length of the UTF-8 sequence starting at text[at], 0 when it is not a valid one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t offset = 2; offset < length; ++offset) {
    if (byte(offset) < 0x80 || byte(offset) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string TextToUtf8(std::string_view text, const std::string& fallback) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (IsValidUtf8(text)) {
    return std::string(text);
  }
  const iconv_t converter = ::iconv_open("UTF-8", fallback.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw EConversionError("Zeichensatz " + fallback + " unbekannt");
  }
  std::string result;
  std::vector<char> buffer(64 * 1024);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  while (in_left > 0) {
    char* out = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t converted = ::iconv(converter, &in, &in_left, &out, &out_left);
    result.append(buffer.data(), buffer.size() - out_left);
    if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte the character set leaves undefined (CP1252's 0x81, for one) or a sequence
      // cut off at the end: shown as the replacement character, and reading goes on.
      result += "\xef\xbf\xbd";
      ++in;
      --in_left;
    }
  }
  ::iconv_close(converter);
  return result;
}

}  // namespace vantrel
