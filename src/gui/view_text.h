// The characters a view shows for a job's bytes: valid UTF-8 as UTF-8, and every other byte as
// one Windows-1252 character, so that Latin-1 and Windows text and binary jobs still show every
// byte. Counted in UTF-16 code units, as Qt's text, layouts and accessibility interfaces count.
// A line feed or carriage return never lies within a sequence, so each line decodes alike
// whether it is read alone or in its job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

// The length of the sequence a byte starts: 1 for ASCII, 2 to 4 for a lead byte, 0 for a byte
// that starts none (a continuation byte, C0, C1, F5 to FF).
constexpr int LeadLength(unsigned char byte) {
  if (byte < 0x80) {
    return 1;
  }
  if (byte < 0xC2) {
    return 0;
  }
  if (byte < 0xE0) {
    return 2;
  }
  if (byte < 0xF0) {
    return 3;
  }
  return byte < 0xF5 ? 4 : 0;
}

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Whether byte may stand at place (1 to length − 1) of the sequence lead starts: a
// continuation byte, and for the second one none that would make an overlong form, a
// surrogate or a code point beyond U+10FFFF.
constexpr bool Continues(unsigned char lead, int place, unsigned char byte) {
  if (!IsContinuation(byte)) {
    return false;
  }
  if (place != 1) {
    return true;
  }
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte < 0xA0;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte < 0x90;
    default:
      return true;
  }
}

// Whether the continuation byte at place of a sequence of length adds no UTF-16 unit: every
// continuation byte but the first of a four-byte sequence, whose code point takes two units.
constexpr bool AddsNoUnit(int length, int place) { return !(length == 4 && place == 1); }

// The length of the valid sequence at the front of bytes, or 1 when the first byte stands for
// itself (also when the bytes end within a sequence).
std::size_t CharacterBytes(std::string_view bytes);

// The UTF-16 units the bytes decode to.
std::size_t TextUnits(std::string_view bytes);

// Decodes into out, which has room for bytes.size() units; returns how many were written.
std::size_t DecodeText(std::string_view bytes, char16_t* out);

// Where in bytes the decoded text reaches column; a column within a surrogate pair is reached
// at the pair's start, one unit short, which column is left holding (else 0).
std::size_t ByteOfColumn(std::string_view bytes, std::size_t& column);

}  // namespace vantrel
