// Telling a job's format by its content.
#include "converter/job_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vantrel {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

// The language a PJL "ENTER LANGUAGE = X" line names, upper-cased; empty for other lines.
std::string EnteredLanguage(std::string_view line) {
  std::string upper;
  for (const char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  constexpr std::string_view command = "@PJLENTERLANGUAGE=";
  return StartsWith(upper, command) ? upper.substr(command.size()) : std::string();
}

// Bytes a plain text job may hold besides printable ones: tab, line feed, vertical tab, form
// feed, carriage return, backspace (overstriking), escape (colours, printer commands, all
// dropped), NUL (padding, dropped) and the DOS end-of-file mark.
bool IsTextControl(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\b' || c == 0x1B || c == 0 || c == 0x1A;
}

// Plainly not text: more than one byte in 32 a control no text holds (random bytes have about
// one in ten), or more NULs than anything else (UTF-16 without a mark still has as many
// characters as NULs, and prints with the NULs dropped).
bool IsBinary(std::string_view document) {
  std::size_t odd = 0;
  std::size_t nul = 0;
  for (const char c : document) {
    const auto byte = static_cast<unsigned char>(c);
    nul += byte == 0;
    odd += byte == 0x7F || (byte < 0x20 && !IsTextControl(byte));
  }
  return odd * 32 > document.size() || nul * 2 > document.size();
}

TJobFormat Refused(std::string name) { return {TJobKind::Refused, std::move(name)}; }

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t index = 4; index-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
  }
  return value;
}

// "BM", then reserved zeros and one of the DIB header sizes, so that a text starting with "BM"
// stays a text.
bool IsBmp(std::string_view document) {
  if (!StartsWith(document, "BM") || document.size() < 18 || LittleEndian32(document, 6) != 0) {
    return false;
  }
  const std::uint32_t header = LittleEndian32(document, 14);
  return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124;
}

// A printer language that opens with its own escape sequences, after the blanks and NULs some
// drivers send first: PCL's reset and its parameterised commands (page, raster, font), and
// ESC/P's initialisation or Epson's job language. Checked in that order: PCL raster data may
// hold any byte pair.
std::string EscapeLanguage(std::string_view document) {
  const std::size_t first = document.find_first_not_of(std::string_view(" \t\r\n\0", 5));
  if (first == std::string_view::npos || document[first] != '\x1b' || first + 1 >= document.size()) {
    return {};
  }
  const std::string_view command = document.substr(first + 1);
  if (command[0] == 'E' || command[0] == '&' || command[0] == '*') {
    return "PCL";
  }
  if (command[0] == '@' || StartsWith(command, "\x01@EJL")) {
    return "ESC/P";
  }
  return {};
}

TJobFormat FromContent(std::string_view document, const std::string& language) {
  if (document.empty()) {
    return {TJobKind::Empty, "leer"};
  }
  if (StartsWith(document, "%PDF-")) {
    return {TJobKind::Pdf, "PDF"};
  }
  // A leading Ctrl-D is what some Windows drivers send to reset the printer first.
  if (StartsWith(document, "%!") || StartsWith(document, "\x04%!") || StartsWith(document, "\xc5\xd0\xd3\xc6")) {
    return {TJobKind::PostScript, "PostScript"};
  }
  if (StartsWith(document, "\x89PNG\r\n\x1a\n")) {
    return {TJobKind::Png, "PNG"};
  }
  if (StartsWith(document, "\xff\xd8\xff")) {
    return {TJobKind::Jpeg, "JPEG"};
  }
  if (StartsWith(document, "GIF87a") || StartsWith(document, "GIF89a")) {
    return {TJobKind::Gif, "GIF"};
  }
  if (StartsWith(document, std::string_view("II*\0", 4)) || StartsWith(document, std::string_view("MM\0*", 4))) {
    return {TJobKind::Tiff, "TIFF"};
  }
  if (IsBmp(document)) {
    return {TJobKind::Bmp, "BMP"};
  }
  if (StartsWith(document, "RIFF") && document.substr(8, 4) == "WEBP") {
    return {TJobKind::WebP, "WebP"};
  }
  if (StartsWith(document, "RaS2")) {
    return {TJobKind::Raster, "PWG-Raster"};
  }
  if (StartsWith(document, std::string_view("UNIRAST\0", 8))) {
    return {TJobKind::Raster, "Apple-Raster (URF)"};
  }
  if (StartsWith(document, "RaS3") || StartsWith(document, "3SaR") || StartsWith(document, "RaSt") ||
      StartsWith(document, "tSaR")) {
    return {TJobKind::Raster, "CUPS-Raster"};
  }
  // CUPS's test page and banners: a template name and what to fill in, as text.
  if (StartsWith(document, "#PDF-BANNER") || StartsWith(document, "#CUPS-BANNER")) {
    return {TJobKind::Banner, "CUPS-Banner"};
  }
  if (StartsWith(document, ") HP-PCL XL;")) {
    return Refused("PCL XL");
  }
  if (language == "PCL" || language == "PCLXL") {
    return Refused(language == "PCL" ? "PCL" : "PCL XL");
  }
  const std::size_t first = document.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (document[first] == '^' || document[first] == '~') &&
      document.find("^XA") != std::string_view::npos) {
    return Refused("ZPL");
  }
  if (const std::string escape_language = EscapeLanguage(document); !escape_language.empty()) {
    return Refused(escape_language);
  }
  if (StartsWith(document, "\xff\xfe") || StartsWith(document, "\xfe\xff")) {
    return {TJobKind::Text, "Text (UTF-16)"};
  }
  if (!IsBinary(document)) {
    return {TJobKind::Text, "Text"};
  }
  return Refused(language);
}

}  // namespace

TJobFormat RecogniseJob(std::string_view head) {
  std::size_t start = 0;
  bool wrapped = false;
  std::string language;
  // UEL sequences and PJL command lines, in any order, until the document begins.
  for (;;) {
    const std::string_view rest = head.substr(start);
    if (StartsWith(rest, "\x04") && StartsWith(rest.substr(1), kUniversalExit)) {
      // Ctrl-D, the reset some Windows drivers send, before the PJL header.
      ++start;
    } else if (StartsWith(rest, kUniversalExit)) {
      start += kUniversalExit.size();
      wrapped = true;
    } else if (wrapped && StartsWithNoCase(rest, "@PJL")) {
      const std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) {
        return Refused("PJL");
      }
      if (const std::string entered = EnteredLanguage(rest.substr(0, end)); !entered.empty()) {
        language = entered;
      }
      start += end + 1;
    } else if (wrapped && !rest.empty() && (rest[0] == '\r' || rest[0] == '\n')) {
      ++start;
    } else {
      break;
    }
  }
  std::string_view document = head.substr(start);
  if (wrapped) {
    document = document.substr(0, document.find(kUniversalExit));
  }
  TJobFormat format = FromContent(document, language);
  format.Start = start;
  format.Wrapped = wrapped;
  return format;
}

}  // namespace vantrel
