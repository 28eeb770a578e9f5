// The margin text and images keep from the paper's edges.
#pragma once

namespace vantrel {

// An eighth of an inch all round, in points: inside what most printers can reach, and wide
// enough that 80 columns at 10 characters to the inch fit across A4.
inline constexpr double kPageMargin = 9.0;

}  // namespace vantrel
