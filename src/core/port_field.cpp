// Port field text.
#include "core/port_field.h"

namespace vantrel {

// "9100" comes back with three blanks before it, "123456789" as "3456789"; an empty text gives
// seven blanks.
std::string MaskedPortText(std::string_view text) {
  if (text.size() >= kPortFieldPositions) {
    return std::string(text.substr(text.size() - kPortFieldPositions));
  }
  return std::string(kPortFieldPositions - text.size(), ' ') + std::string(text);
}

}  // namespace vantrel
