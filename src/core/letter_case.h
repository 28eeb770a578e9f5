// The one case folding the program knows: the letters a to z become A to Z, and every other
// byte, letters with diacritics included, stays as it is, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

constexpr char UpperCaseAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCaseAZ(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = UpperCaseAZ(c);
  }
  return upper;
}

}  // namespace vantrel
