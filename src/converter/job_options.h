// What a job's client asked for, as Vantrel tells its converter (VANTREL_JOB_ variables, set
// for IPP jobs only).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "converter/paper.h"

namespace vantrel {

enum class TOrientation { Portrait, Landscape };

struct TJobOptions {
  int Copies = 1;
  // Ascending, none overlapping; empty: every page.
  std::vector<std::pair<int, int>> PageRanges;
  std::optional<TPaper> Media;
  bool Monochrome = false;
  // Only an orientation asked for; text and images follow it.
  std::optional<TOrientation> Orientation;

  // Whether the PDF needs a pass of its own for them: pages, copies, colour or, for documents
  // with page sizes of their own, the media.
  bool NeedFinishing() const { return Copies > 1 || !PageRanges.empty() || Monochrome || Media.has_value(); }
};

// The options from the variables (variable gives a variable's value, empty when unset).
// VANTREL_JOB_SIDES is a converter's own business: a PDF holds pages, not sheets. Raises
// EConversionError naming the variable when a value is not one Vantrel writes.
TJobOptions ReadJobOptions(const std::function<std::string(const char* name)>& variable);

}  // namespace vantrel
