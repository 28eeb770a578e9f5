// The Port field's rule for text the program writes into it.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

constexpr std::size_t kPortFieldPositions = 7;

// Right-aligned in seven positions: a shorter text is preceded by blanks, a longer one
// keeps its last seven characters. This is also how the field reads back.
std::string MaskedPortText(std::string_view text);

}  // namespace vantrel
