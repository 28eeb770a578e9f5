// Telling a job's format by its content.
#include "converter/job_format.h"

#include <algorithm>
#include <cctype>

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
// feed, carriage return, backspace (overstriking) and the DOS end-of-file mark.
bool IsTextControl(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\b' || c == 0x1A;
}

TJobFormat Refused(std::string name) { return {TJobKind::Refused, std::move(name)}; }

// Printer languages that come as escape sequences, with or without text between them.
TJobFormat EscapeLanguage(std::string_view document) {
  if (document.find("\x1b@") != std::string_view::npos) {
    return Refused("ESC/P");
  }
  for (std::size_t escape = document.find('\x1b'); escape != std::string_view::npos;
       escape = document.find('\x1b', escape + 1)) {
    if (escape + 1 < document.size() &&
        std::string_view("E&*()%").find(document[escape + 1]) != std::string_view::npos) {
      return Refused("PCL");
    }
  }
  return Refused("");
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
  if (document.find('\x1b') != std::string_view::npos) {
    return EscapeLanguage(document);
  }
  const bool text = std::all_of(document.begin(), document.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 ? byte != 0x7F : IsTextControl(byte);
  });
  if (text) {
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
    if (StartsWith(rest, kUniversalExit)) {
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
