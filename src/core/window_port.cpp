// Cutting the data view's text into lines.
#include "core/window_port.h"

namespace vantrel {

void ForEachDataLine(std::string_view lines, const std::function<void(std::string_view)>& line) {
  while (!lines.empty()) {
    const std::size_t line_feed = lines.find('\n');
    if (line_feed == std::string_view::npos) {
      line(lines);
      return;
    }
    std::size_t end = line_feed;
    // Only one carriage return goes with the line feed: "a\r\r\n" yields "a\r". The end > 0 test
    // covers "\n" alone, which yields an empty line.
    if (end > 0 && lines[end - 1] == '\r') {
      --end;
    }
    line(lines.substr(0, end));
    lines.remove_prefix(line_feed + 1);
  }
}

}  // namespace vantrel
