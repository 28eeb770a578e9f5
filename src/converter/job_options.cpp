// What a job's client asked for.
#include "converter/job_options.h"

#include <cstdlib>

#include "converter/conversion_error.h"

namespace vantrel {

namespace {

constexpr int kMostCopies = 999;

// A whole number from lowest to highest, or none.
std::optional<int> Number(const std::string& text, int lowest, int highest) {
  // Nine digits at most keep the value below an int's 2,147,483,647, so atoi cannot overflow.
  // Signs, blanks and decimal points fail the digit test.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::atoi(text.c_str());
  return value >= lowest && value <= highest ? std::optional<int>(value) : std::nullopt;
}

// Reads "2-3,7-7" as {2, 3} and {7, 7}. One bad part gives none for the whole text, so a caller
// never gets half a list.
std::optional<std::vector<std::pair<int, int>>> Ranges(const std::string& text) {
  std::vector<std::pair<int, int>> ranges;
  std::size_t start = 0;
  int previous = 0;
  // Equality still enters the loop, so that "2-3," yields a last, empty range and is refused;
  // after "2-3" start is 4, past size 3, and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string range = text.substr(start, end - start);
    const std::size_t dash = range.find('-');
    const std::optional<int> lower = Number(range.substr(0, dash), 1, 1'000'000'000);
    // A lone page has no dash and is refused: page 7 must be written "7-7".
    const std::optional<int> upper =
        dash == std::string::npos ? std::nullopt : Number(range.substr(dash + 1), 1, 1'000'000'000);
    // Keeps the list ascending without overlap: "2-3,3-5" fails because 3 <= previous, while
    // "2-3,4-5" passes and stays two ranges. previous starts at 0, below the lowest page.
    if (!lower || !upper || *lower <= previous || *upper < *lower) {
      return std::nullopt;
    }
    ranges.emplace_back(*lower, *upper);
    previous = *upper;
    start = end + 1;
  }
  return ranges;
}

[[noreturn]] void Refuse(const char* name, const std::string& value, const std::string& expected) {
  throw EConversionError(std::string(name) + "=" + value + ": " + expected + " erwartet");
}

}  // namespace

// An empty value leaves the option's default. The first bad value throws, so options are returned
// complete or not at all.
TJobOptions ReadJobOptions(const std::function<std::string(const char* name)>& variable) {
  TJobOptions options;
  if (const std::string copies = variable("VANTREL_JOB_COPIES"); !copies.empty()) {
    const std::optional<int> number = Number(copies, 1, kMostCopies);
    if (!number) {
      Refuse("VANTREL_JOB_COPIES", copies, "1 bis 999");
    }
    options.Copies = *number;
  }
  if (const std::string ranges = variable("VANTREL_JOB_PAGE_RANGES"); !ranges.empty()) {
    const auto parsed = Ranges(ranges);
    if (!parsed) {
      Refuse("VANTREL_JOB_PAGE_RANGES", ranges, "aufsteigende Bereiche wie 2-3,7-7");
    }
    options.PageRanges = *parsed;
  }
  if (const std::string media = variable("VANTREL_JOB_MEDIA"); !media.empty()) {
    options.Media = PaperOfMedia(media);
    if (!options.Media) {
      Refuse("VANTREL_JOB_MEDIA", media,
             "iso_a4_210x297mm, iso_a5_148x210mm, na_letter_8.5x11in, "
             "na_legal_8.5x14in oder na_index-4x6_4x6in");
    }
  }
  if (const std::string mode = variable("VANTREL_JOB_COLOR_MODE"); !mode.empty()) {
    if (mode != "auto" && mode != "monochrome" && mode != "color") {
      Refuse("VANTREL_JOB_COLOR_MODE", mode, "auto, monochrome oder color");
    }
    // "auto" and "color" come out the same: only "monochrome" sets the flag.
    options.Monochrome = mode == "monochrome";
  }
  if (const std::string orientation = variable("VANTREL_JOB_ORIENTATION"); !orientation.empty()) {
    // The reverse forms fold into the plain ones; the half turn between them is not kept.
    if (orientation == "portrait" || orientation == "reverse-portrait") {
      options.Orientation = TOrientation::Portrait;
    } else if (orientation == "landscape" || orientation == "reverse-landscape") {
      options.Orientation = TOrientation::Landscape;
    } else {
      Refuse("VANTREL_JOB_ORIENTATION", orientation, "portrait, landscape, reverse-landscape oder reverse-portrait");
    }
  }
  return options;
}

}  // namespace vantrel
