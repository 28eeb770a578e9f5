// Line splitting.
#include "core/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

char* TLineSplitter::Space() {
  if (!FBuffer) {
    FBuffer = std::make_unique_for_overwrite<char[]>(BufferSize);
  }
  return FBuffer.get() + FFill;
}

void TLineSplitter::Filled(std::size_t count, const TDeliver& deliver) {
  char* const buffer = FBuffer.get();
  const std::size_t scan_from = FFill;
  FFill += count;
  // Bytes before scan_from hold no line feed; they were looked at after the previous fill.
  // memrchr, not string_view::rfind: the library's rfind goes back a byte at a time, which for
  // a job of long lines or none costs more than receiving it.
  if (const void* last_line_feed = ::memrchr(buffer + scan_from, '\n', count); last_line_feed != nullptr) {
    const auto lines = static_cast<std::size_t>(static_cast<const char*>(last_line_feed) - buffer) + 1;
    deliver(std::string_view(buffer, lines), TLineEnd::LineFeed);
    FFill -= lines;
    std::memmove(buffer, buffer + lines, FFill);
  } else if (FFill == BufferSize) {
    // A line longer than the buffer goes on in pieces. A carriage return at the end stays
    // behind: whether it is part of the line depends on the byte that follows it.
    const std::size_t piece = buffer[FFill - 1] == '\r' ? FFill - 1 : FFill;
    deliver(std::string_view(buffer, piece), TLineEnd::Continued);
    FFill -= piece;
    std::memmove(buffer, buffer + piece, FFill);
  }
}

void TLineSplitter::Append(std::string_view bytes, const TDeliver& deliver) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), SpaceSize());
    std::memcpy(Space(), bytes.data(), count);
    bytes.remove_prefix(count);
    Filled(count, deliver);
  }
}

void TLineSplitter::Finish(const TDeliver& deliver) {
  const std::size_t fill = FFill;
  FFill = 0;
  if (fill > 0) {
    deliver(std::string_view(FBuffer.get(), fill), TLineEnd::Unterminated);
  }
  FBuffer.reset();
}

}  // namespace vantrel
