// The job file's line ends: every bare line feed becomes carriage return and line feed.
// These run over every byte of every job, so they look at many bytes at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

// Index of the first line feed in text that has no carriage return directly before it;
// before_text is the byte that precedes text (0 when none). npos when there is none.
std::size_t FindBareLineFeed(std::string_view text, char before_text);

// Copies text to out, a carriage return put before every bare line feed; gives the number
// of bytes written. out must have room for 2 * text.size() + CrLfSlack bytes: the copy
// works in blocks and may write past its end, but never past that room.
std::size_t CopyWithCrLf(std::string_view text, char before_text, char* out);

inline constexpr std::size_t CrLfSlack = 64;

}  // namespace vantrel
