// The paper jobs without a page size of their own are put on.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct TPaper {
  std::string Name;   // short and lower-case: "a4", "letter", "a5", "legal", "4x6"
  std::string Media;  // as the cups-filters' media option names it
  double Width;       // in points
  double Height;
};

inline const TPaper kA4{"a4", "A4", 595.276, 841.890};

// "a4" or "letter", in any case; nothing for another name.
std::optional<TPaper> PaperNamed(const std::string& name);

// The paper of a PWG media name the IPP printer offers (iso_a4_210x297mm, iso_a5_148x210mm,
// na_letter_8.5x11in, na_legal_8.5x14in, na_index-4x6_4x6in); nothing for another name.
std::optional<TPaper> PaperOfMedia(const std::string& pwg_name);

// The same paper turned a quarter: its width is its height.
TPaper Turned(const TPaper& paper);

}  // namespace vantrel
