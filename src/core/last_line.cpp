// The last line of a stream.
#include "core/last_line.h"

#include <algorithm>

namespace vantrel {

namespace {

// One byte past the limit is kept, to tell whether the cut falls inside a character.
constexpr std::size_t kKeptBytes = TLastLine::kMaximumBytes + 4;

bool IsBlank(char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool HoldsText(const std::string& line) { return !std::all_of(line.begin(), line.end(), IsBlank); }

}  // namespace

void TLastLine::Keep(std::string_view part) {
  FCurrent.append(part.substr(0, kKeptBytes - std::min(kKeptBytes, FCurrent.size())));
}

void TLastLine::Append(std::string_view bytes) {
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    Keep(bytes.substr(0, end));
    if (HoldsText(FCurrent)) {
      FComplete.swap(FCurrent);
    }
    FCurrent.clear();
    bytes.remove_prefix(end + 1);
  }
  Keep(bytes);
}

std::string TLastLine::Text() const {
  std::string line = HoldsText(FCurrent) ? FCurrent : FComplete;
  std::replace_if(line.begin(), line.end(), IsBlank, ' ');
  line.erase(0, line.find_first_not_of(' '));
  if (line.size() > kMaximumBytes) {
    std::size_t cut = kMaximumBytes;
    // Not inside a UTF-8 sequence: back to the byte that starts it.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    line.resize(cut);
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace vantrel
