// Received bytes cut into what a job takes: whole lines, the pieces of a line longer than
// the buffer, and the rest after the last line feed at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace vantrel {

// What a piece of received data holds.
enum class TLineEnd {
  LineFeed,      // one or more whole lines, each with its line feed (and what came before it)
  Continued,     // the first or a middle piece of a line longer than the buffer
  Unterminated,  // the bytes after the last line feed when the data ended
};

class TLineSplitter {
 public:
  // Takes a piece; an exception leaves the splitter to be dropped.
  using TDeliver = std::function<void(std::string_view bytes, TLineEnd end)>;

  // Where the next bytes are received into, and how many fit there.
  char* Space();
  std::size_t SpaceSize() const { return BufferSize - FFill; }
  // count bytes were received into Space: hands on what is whole.
  void Filled(std::size_t count, const TDeliver& deliver);
  // Copies the bytes in, handing on what is whole as it goes.
  void Append(std::string_view bytes, const TDeliver& deliver);
  // The data has ended: hands on the rest, if any, and frees the buffer.
  void Finish(const TDeliver& deliver);

  static constexpr std::size_t BufferSize = 512 * 1024;

 private:
  // The buffer is taken only once data arrives, so an idle sender costs none.
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
};

}  // namespace vantrel
