// The last line a process wrote on a stream, kept short enough for one status line, however
// much the process writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

class TLastLine {
 public:
  static constexpr std::size_t kMaximumBytes = 200;

  void Append(std::string_view bytes);
  // The last line holding more than blanks, the unfinished one included, trimmed, control
  // characters as blanks, and cut to at most kMaximumBytes at a character boundary; empty
  // when there is none.
  std::string Text() const;

 private:
  void Keep(std::string_view part);

  std::string FComplete;
  std::string FCurrent;
};

}  // namespace vantrel
