// The end of a PDF and the cross-reference section it points to.
#include "converter/pdf_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <string_view>

#include "converter/conversion_error.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// What the end of a file may hold after the last %%EOF (line ends, padding) is looked at in
// this much; the table a startxref points to, in this much from there.
constexpr std::streamoff kTailSize = 2048;

std::string ReadAt(std::ifstream& file, std::streamoff offset, std::streamoff size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.clear();
  file.seekg(offset);
  file.read(bytes.data(), size);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

}  // namespace

void CheckPdfStructure(const std::string& pdf_path) {
  std::ifstream file(pdf_path, std::ios::binary | std::ios::ate);
  if (!file) {
    throw EConversionError(pdf_path + ": " + SystemErrorText(errno));
  }
  const std::streamoff size = file.tellg();
  const std::streamoff tail_start = std::max<std::streamoff>(0, size - kTailSize);
  const std::string tail = ReadAt(file, tail_start, size - tail_start);
  const std::size_t end = tail.rfind("%%EOF");
  if (end == std::string::npos) {
    throw EConversionError("PDF unvollständig: kein %%EOF am Ende");
  }
  static const std::regex kStartXref(R"(startxref\s+(\d{1,15})\s*$)");
  std::smatch found;
  const std::string before_end = tail.substr(0, end);
  if (!std::regex_search(before_end, found, kStartXref)) {
    throw EConversionError("PDF unvollständig: kein startxref vor %%EOF");
  }
  const std::streamoff table = std::stoll(found[1].str());
  if (table >= size) {
    throw EConversionError("PDF unvollständig: Querverweise hinter dem Dateiende");
  }
  const std::string section = ReadAt(file, table, kTailSize);
  static const std::regex kStream(R"(^\s*\d+\s+\d+\s+obj\b)");
  if (section.starts_with("xref")) {
    // The trailer follows the table, which may be long: it is looked for piece by piece.
    constexpr std::string_view kTrailer = "trailer";
    bool trailer = false;
    for (std::streamoff at = table; !trailer && at < size; at += kTailSize) {
      trailer = ReadAt(file, at, kTailSize + static_cast<std::streamoff>(kTrailer.size())).find(kTrailer) !=
                std::string::npos;
    }
    if (!trailer) {
      throw EConversionError("PDF unvollständig: Querverweistabelle ohne trailer");
    }
  } else if (!std::regex_search(section, kStream)) {
    throw EConversionError("PDF unvollständig: keine Querverweise bei startxref " + found[1].str());
  }
}

}  // namespace vantrel
