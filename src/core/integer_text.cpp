// Integer text conversion and trimming.
#include "core/integer_text.h"

#include "core/errors.h"

namespace vantrel {

namespace {

// Reads signed 32-bit integers from text, in decimal or hexadecimal, and trims text. TryStrToInt
// takes leading spaces, a sign and a base prefix in that order, then needs digits up to the end;
// DigitValue's -1 marks a character that is no digit. StrToInt turns its nullopt into an
// exception.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // "$1F", "x1F" and "0x1F" all give 31.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing after the sign or prefix, as in "-" or "0x", is no number.
  if (i == text.size()) {
    return std::nullopt;
  }
  // The magnitude of the most negative value is one more than the largest positive one.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    // A trailing space also ends up here, so "12 " is refused.
    if (digit < 0) {
      return std::nullopt;
    }
    magnitude = magnitude * base + digit;
    // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text is.
    // "$FFFFFFFF" is refused, not read as -1.
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) {
    return *value;
  }
  throw EConvertError("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

std::string Trim(std::string_view text) {
  // Control characters count as space; the cast keeps bytes above 127 from comparing as negative
  // and being trimmed.
  const auto is_space = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) {
    ++begin;
  }
  while (end > begin && is_space(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace vantrel
