// Text bytes into UTF-8: valid UTF-8 stays as it is, UTF-16 with a byte order mark is converted,
// anything else is read in a fallback character set, since the 8-bit character sets cannot be
// told apart by content.
#pragma once

#include <iconv.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace vantrel {

// The fallback when none is chosen: Windows' Western character set prints all that Latin-1
// prints, and also the € „ “ – … ™ that Windows senders put into bytes 0x80 to 0x9F.
inline constexpr const char* kDefaultTextEncoding = "CP1252";

// What a text file is read as: "UTF-16" when it starts with a UTF-16 byte order mark, "UTF-8"
// when it is valid UTF-8 throughout, else fallback. Reads the file once, a piece at a time.
std::string ChooseTextEncoding(std::FILE* file, const std::string& fallback);

// Bytes in one encoding into UTF-8, a piece at a time: a character cut by the end of a piece is
// completed by the next. A byte order mark at the start is dropped, and what the encoding
// leaves undefined (CP1252's 0x81, an unpaired UTF-16 surrogate) becomes the replacement
// character. The encoding is "UTF-8" for text already checked, or any name iconv knows
// (CP1252, ISO-8859-1, CP850, ...).
class TTextDecoder {
 public:
  // Raises EConversionError for an encoding iconv does not know.
  explicit TTextDecoder(const std::string& encoding);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  // Appends the UTF-8 of bytes to utf8.
  void Decode(std::string_view bytes, std::string& utf8);
  // Appends what an incomplete character at the end of the text stands for.
  void Finish(std::string& utf8);

 private:
  void Convert(std::string& utf8);

  iconv_t FConverter = reinterpret_cast<iconv_t>(-1);
  std::size_t FUnit = 1;  // the bytes an undefined character is skipped by
  bool FStarted = false;
  std::string FCarried;  // bytes of a character the last piece cut off
};

}  // namespace vantrel
