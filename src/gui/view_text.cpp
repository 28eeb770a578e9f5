// Decoding a view's bytes a character at a time; plain ASCII, by far the most common, eight
// bytes at a time.
#include "gui/view_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {

namespace {

// Windows-1252 for 0x80 to 0x9F; the five bytes it leaves undefined stand for themselves.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Windows1252(unsigned char byte) {
  // From 0xA0 on, Windows-1252 and Unicode agree, so the byte is its own code.
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

// How many bytes from at on are ASCII, counted in whole words.
std::size_t AsciiWords(std::string_view bytes, std::size_t at) {
  const std::size_t from = at;
  for (std::uint64_t word = 0; at + sizeof word <= bytes.size(); at += sizeof word) {
    // Copied rather than read through a cast pointer, because at need not be aligned for a word.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    // A set top bit in one of the eight bytes marks it as not ASCII. The whole word is then left
    // out, so ASCII bytes ahead of that one go through the callers' single-character path.
    if ((word & 0x8080808080808080U) != 0) {
      break;
    }
  }
  return at - from;
}

}  // namespace

std::size_t CharacterBytes(std::string_view bytes) {
  // bytes must not be empty: front() on an empty view is undefined.
  const auto lead = static_cast<unsigned char>(bytes.front());
  const int length = LeadLength(lead);
  if (length < 2 || static_cast<std::size_t>(length) > bytes.size()) {
    return 1;
  }
  for (int place = 1; place < length; ++place) {
    if (!Continues(lead, place, static_cast<unsigned char>(bytes[static_cast<std::size_t>(place)]))) {
      return 1;
    }
  }
  return static_cast<std::size_t>(length);
}

std::size_t TextUnits(std::string_view bytes) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t ascii = AsciiWords(bytes, at);
    units += ascii;
    at += ascii;
    if (at == bytes.size()) {
      break;
    }
    const std::size_t length = CharacterBytes(bytes.substr(at));
    // Four bytes decode to a surrogate pair; a shorter sequence or a stray byte gives one unit.
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return units;
}

std::size_t DecodeText(std::string_view bytes, char16_t* out) {
  char16_t* const begin = out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      *out++ = byte;
      ++at;
      continue;
    }
    const std::size_t length = CharacterBytes(bytes.substr(at));
    // ASCII was dealt with above, so a length of 1 here means a byte that starts no valid
    // sequence.
    if (length == 1) {
      *out++ = Windows1252(byte);
      ++at;
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC, 0xE2 gives 2, then 0x82, then 0x20AC, the euro sign.
    char32_t code = byte & (0x7F >> length);
    for (std::size_t place = 1; place < length; ++place) {
      code = code << 6 | (static_cast<unsigned char>(bytes[at + place]) & 0x3F);
    }
    if (code >= 0x10000) {
      // U+1F600 becomes 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200
      // give 0xDE00.
      code -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(code);
    }
    at += length;
  }
  return static_cast<std::size_t>(out - begin);
}

std::size_t ByteOfColumn(std::string_view bytes, std::size_t& column) {
  std::size_t at = 0;
  while (at < bytes.size() && column > 0) {
    // ASCII takes one byte and one unit each, so the run can be cut at exactly the column wanted.
    const std::size_t ascii = std::min(AsciiWords(bytes, at), column);
    at += ascii;
    column -= ascii;
    if (at == bytes.size() || column == 0) {
      break;
    }
    const std::size_t length = CharacterBytes(bytes.substr(at));
    const std::size_t width = length == 4 ? 2 : 1;
    // The column lies within a pair: for column 1 of a text starting with U+1F600, at stays 0 and
    // column stays 1.
    if (width > column) {
      break;
    }
    column -= width;
    at += length;
  }
  return at;
}

}  // namespace vantrel
