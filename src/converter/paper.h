// The paper jobs without a page size of their own are put on.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct TPaper {
  std::string Name;   // as Ghostscript and img2pdf name it
  std::string Media;  // as the cups-filters' media option names it
  double Width;       // in points
  double Height;
};

inline const TPaper kA4{"a4", "A4", 595.276, 841.890};

// "a4" or "letter", in any case; nothing for another name.
inline std::optional<TPaper> PaperNamed(const std::string& name) {
  std::string lower;
  for (const char c : name) {
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower == "a4") {
    return kA4;
  }
  if (lower == "letter") {
    return TPaper{"letter", "Letter", 612.0, 792.0};
  }
  return std::nullopt;
}

}  // namespace vantrel
