// What an IPP job's client asked for, as its converter learns it.
#include "ipp/job_options.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "ipp/ipp_driver.h"

namespace vantrel {

namespace {

// The offered keyword equal to the attribute's single value; empty when there is none.
std::string OfferedKeyword(ipp_attribute_t* attribute, const std::vector<std::string_view>& offered) {
  // Only a single value is taken: an attribute with two or more keywords gives empty, not its
  // first one.
  if (attribute == nullptr || ippGetCount(attribute) != 1) {
    return {};
  }
  const char* value = ippGetString(attribute, 0, nullptr);
  if (value == nullptr) {
    return {};
  }
  // The match is exact, including case. What is returned is a copy of the offered entry, so no
  // text from the request itself gets into the result.
  const auto found = std::find(offered.begin(), offered.end(), std::string_view(value));
  return found == offered.end() ? std::string() : std::string(*found);
}

std::vector<std::string_view> OfferedMedia() { return {std::begin(kOfferedMedia), std::end(kOfferedMedia)}; }

// The offered size a media-col names, by name or by its dimensions.
std::string MediaOfCollection(ipp_t* collection) {
  if (collection == nullptr) {
    return {};
  }
  // A size name decides alone: when it is present but not offered, the result is empty and the
  // dimensions are not tried.
  if (ipp_attribute_t* name = ippFindAttribute(collection, "media-size-name", IPP_TAG_ZERO)) {
    return OfferedKeyword(name, OfferedMedia());
  }
  // A missing media-size passes through here as null, since the CUPS getters accept null, and ends
  // at the check of width and length below.
  ipp_t* size = ippGetCollection(ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
  ipp_attribute_t* width = ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER);
  ipp_attribute_t* length = ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER);
  if (width == nullptr || length == nullptr) {
    return {};
  }
  for (const char* offered : kOfferedMedia) {
    const pwg_media_t* media = pwgMediaForPWG(offered);
    // Both sides are in hundredths of a millimetre and must be equal, with no tolerance and no
    // turning: A4 is 21000 by 29700, so 29700 by 21000 does not match it.
    if (media != nullptr && media->width == ippGetInteger(width, 0) && media->length == ippGetInteger(length, 0)) {
      return offered;
    }
  }
  return {};
}

std::string PageRanges(ipp_attribute_t* attribute) {
  // More ranges than any dialog sends are not taken.
  constexpr int kMostRanges = 100;
  if (attribute == nullptr || ippGetValueTag(attribute) != IPP_TAG_RANGE || ippGetCount(attribute) > kMostRanges) {
    return {};
  }
  std::string ranges;
  int previous_upper = 0;
  for (int i = 0; i < ippGetCount(attribute); ++i) {
    int upper = 0;
    const int lower = ippGetRange(attribute, i, &upper);
    // Starting from 0, this makes the first page at least 1 and keeps ranges ascending without
    // overlap. 1-3 then 5-5 passes; 1-3 then 3-4 fails as 3 <= 3, and the whole attribute is
    // dropped, not just that range.
    if (lower <= previous_upper || upper < lower) {
      return {};
    }
    previous_upper = upper;
    if (!ranges.empty()) {
      ranges += ',';
    }
    // A single page keeps both ends, so page 5 is written as 5-5.
    ranges += std::to_string(lower) + "-" + std::to_string(upper);
  }
  return ranges;
}

// A job template attribute the converter learns: its value, when it is one offered (empty
// for one that needs no variable), or none.
struct TTemplate {
  const char* Attribute;
  const char* Variable;  // nullptr: offered values change nothing a converter needs to know
  // None means the value is not offered, an empty string that it is accepted without a variable.
  // Callers check for a missing attribute first, so the functions get one that is present.
  std::optional<std::string> (*Offered)(ipp_attribute_t* attribute);
};

// Turns the empty result of the helpers, their sign for no match, into none, so that it is not
// read as accepted without a variable.
std::optional<std::string> Nonempty(std::string value) {
  return value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
}

// media-col before media: PAPPL takes the collection when both come.
const TTemplate kTemplates[] = {
    {"copies", "VANTREL_JOB_COPIES",
     [](ipp_attribute_t* copies) -> std::optional<std::string> {
       if (ippGetValueTag(copies) != IPP_TAG_INTEGER || ippGetCount(copies) != 1 || ippGetInteger(copies, 0) < 1 ||
           ippGetInteger(copies, 0) > kMostCopies) {
         return std::nullopt;
       }
       return std::to_string(ippGetInteger(copies, 0));
     }},
    {"page-ranges", "VANTREL_JOB_PAGE_RANGES", [](ipp_attribute_t* ranges) { return Nonempty(PageRanges(ranges)); }},
    {"media-col", "VANTREL_JOB_MEDIA",
     [](ipp_attribute_t* media_col) -> std::optional<std::string> {
       ipp_t* collection = ippGetValueTag(media_col) == IPP_TAG_BEGIN_COLLECTION && ippGetCount(media_col) == 1
                               ? ippGetCollection(media_col, 0)
                               : nullptr;
       if (collection == nullptr) {
         return std::nullopt;
       }
       // A collection that names no size (only a source or type) asks for the default size.
       if (ippFindAttribute(collection, "media-size-name", IPP_TAG_ZERO) == nullptr &&
           ippFindAttribute(collection, "media-size", IPP_TAG_ZERO) == nullptr) {
         // Empty and not none, so a request that insists on fidelity is not refused for it.
         return std::string();
       }
       return Nonempty(MediaOfCollection(collection));
     }},
    {"media", "VANTREL_JOB_MEDIA",
     [](ipp_attribute_t* media) { return Nonempty(OfferedKeyword(media, OfferedMedia())); }},
    {"print-color-mode", "VANTREL_JOB_COLOR_MODE",
     [](ipp_attribute_t* mode) {
       return Nonempty(OfferedKeyword(mode, {"auto", "monochrome", "color"}));
     }},
    {"orientation-requested", "VANTREL_JOB_ORIENTATION",
     [](ipp_attribute_t* orientation) -> std::optional<std::string> {
       // In the order of the IPP enum, which runs from portrait (3) to none (7): value 4 gives
       // index 1, landscape. The last entry is empty, so none is accepted but sets no variable.
       static const char* const names[] = {"portrait", "landscape", "reverse-landscape", "reverse-portrait", ""};
       const int value = ippGetInteger(orientation, 0);
       if (ippGetValueTag(orientation) != IPP_TAG_ENUM || ippGetCount(orientation) != 1 ||
           value < IPP_ORIENT_PORTRAIT || value > IPP_ORIENT_NONE) {
         return std::nullopt;
       }
       return names[value - IPP_ORIENT_PORTRAIT];
     }},
    {"sides", "VANTREL_JOB_SIDES",
     [](ipp_attribute_t* sides) {
       return Nonempty(OfferedKeyword(sides, {"one-sided", "two-sided-long-edge", "two-sided-short-edge"}));
     }},
    {"job-sheets", nullptr,
     [](ipp_attribute_t* sheets) -> std::optional<std::string> {
       if (OfferedKeyword(sheets, {"none"}).empty()) {
         return std::nullopt;
       }
       return std::string();
     }},
};

}  // namespace

// Gives NAME=value strings in table order. A value that is not offered is left out silently here;
// refusing it is up to UnofferedUnderFidelity.
std::vector<std::string> JobVariables(ipp_t* request) {
  std::vector<std::string> variables;
  for (const TTemplate& offered : kTemplates) {
    ipp_attribute_t* attribute = ippFindAttribute(request, offered.Attribute, IPP_TAG_ZERO);
    const std::optional<std::string> value = attribute == nullptr ? std::nullopt : offered.Offered(attribute);
    if (offered.Variable == nullptr || !value || value->empty()) {
      continue;
    }
    const std::string prefix = std::string(offered.Variable) + "=";
    // media-col and media share one variable, and the first to set it wins, so the table's order
    // matters. The prefix includes the equals sign, so only a whole variable name matches.
    if (std::none_of(variables.begin(), variables.end(),
                     [&](const std::string& variable) { return variable.rfind(prefix, 0) == 0; })) {
      variables.push_back(prefix + *value);
    }
  }
  return variables;
}

// Returns the name of the first attribute in table order whose value is not offered, or empty when
// there is none. Attributes outside the table are not looked at.
std::string UnofferedUnderFidelity(ipp_t* request) {
  ipp_attribute_t* fidelity = ippFindAttribute(request, "ipp-attribute-fidelity", IPP_TAG_BOOLEAN);
  if (fidelity == nullptr || !ippGetBoolean(fidelity, 0)) {
    return {};
  }
  for (const TTemplate& offered : kTemplates) {
    ipp_attribute_t* attribute = ippFindAttribute(request, offered.Attribute, IPP_TAG_ZERO);
    // Tests whether there is a result, not whether it has text: orientation none gives an empty
    // string and passes, while a page range starting at 0 gives none and is named.
    if (attribute != nullptr && !offered.Offered(attribute)) {
      return offered.Attribute;
    }
  }
  return {};
}

}  // namespace vantrel
