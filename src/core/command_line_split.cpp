// SplitCommandLine: a process's command-line text cut into its arguments.
#include "core/command_line_split.h"

#include <utility>

namespace vantrel {

namespace {

// Bytes compare unsigned: a byte above 127 held in a signed char would otherwise count
// as a separator.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Gives the next item starting at position and moves position past it; an empty item
// means the text is used up.
std::string NextItem(std::string_view text, std::size_t& position) {
  for (;;) {
    while (position < text.size() && IsSeparator(text[position])) {
      ++position;
    }
    if (text.substr(position, 2) != "\"\"") {
      break;
    }
    position += 2;
  }
  std::string item;
  while (position < text.size() && !IsSeparator(text[position])) {
    if (text[position] == '"') {
      const std::size_t closing = text.find('"', position + 1);
      const std::size_t end = closing == std::string_view::npos ? text.size() : closing;
      item.append(text.substr(position + 1, end - position - 1));
      position = closing == std::string_view::npos ? text.size() : closing + 1;
    } else {
      item += text[position++];
    }
  }
  return item;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t position = 0;
  NextItem(text, position);
  std::vector<std::string> arguments;
  for (std::string item = NextItem(text, position); !item.empty(); item = NextItem(text, position)) {
    arguments.push_back(std::move(item));
  }
  return arguments;
}

}  // namespace vantrel
