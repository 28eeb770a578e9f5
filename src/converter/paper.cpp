// The papers the converter knows.
#include "converter/paper.h"

namespace vantrel {

namespace {

// Looks papers up in one fixed table and hands out copies. PaperNamed goes by the short name, with
// ASCII case folded; PaperOfMedia needs the exact PWG name. Both give nullopt for a name they do
// not take.
struct TKnownPaper {
  const char* PwgName;
  TPaper Paper;
};

const TKnownPaper kKnownPapers[] = {
    {"iso_a4_210x297mm", kA4},
    {"iso_a5_148x210mm", {"a5", "A5", 419.528, 595.276}},
    {"na_letter_8.5x11in", {"letter", "Letter", 612.0, 792.0}},
    {"na_legal_8.5x14in", {"legal", "Legal", 612.0, 1008.0}},
    {"na_index-4x6_4x6in", {"4x6", "4x6", 288.0, 432.0}},
};

}  // namespace

std::optional<TPaper> PaperNamed(const std::string& name) {
  std::string lower;
  for (const char c : name) {
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The table's other papers are for PaperOfMedia alone: "Legal" becomes "legal" and still gives
  // nullopt.
  if (lower != "a4" && lower != "letter") {
    return std::nullopt;
  }
  for (const TKnownPaper& known : kKnownPapers) {
    if (known.Paper.Name == lower) {
      return known.Paper;
    }
  }
  return std::nullopt;
}

std::optional<TPaper> PaperOfMedia(const std::string& pwg_name) {
  for (const TKnownPaper& known : kKnownPapers) {
    if (pwg_name == known.PwgName) {
      return known.Paper;
    }
  }
  return std::nullopt;
}

// Name and Media stay, so only the measures tell a turned paper.
TPaper Turned(const TPaper& paper) { return {paper.Name, paper.Media, paper.Height, paper.Width}; }

}  // namespace vantrel
