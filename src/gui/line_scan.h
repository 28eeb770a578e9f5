// Line feeds counted in a stream of bytes a block at a time: how many, where the last line
// starts, the longest line, and a mark every so many lines or bytes. A job of short lines has
// millions of them, and the thread that receives the job counts them: where it can, the count
// looks at 64 bytes at a time and does work of its own per line only where a mark falls or
// while every line so far has been short.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace vantrel {

// A line ends with a line feed; a carriage return right before it belongs to the line end.
struct TLineScan {
  std::uint64_t Bytes = 0;
  std::int64_t LineFeeds = 0;
  std::int64_t CrLineFeeds = 0;  // line feeds with a carriage return before them
  std::uint64_t TailStart = 0;   // where the line after the last line feed starts
  std::uint64_t Longest = 0;     // characters of the longest ended line, without its line end
  std::uint64_t MarkedAt = 0;    // the line start of the last mark
  bool LastWasCr = false;
};

// Where a mark falls: at the line start after every line feed whose count is a multiple of
// Lines, and at the first line start Bytes or more after the previous mark.
struct TLineMarks {
  std::int64_t Lines;
  std::uint64_t Bytes;
  // Told the scan as it stands at the mark: TailStart is where the next line starts.
  std::function<void(const TLineScan& scan)> Mark;
};

// How the bytes are looked at: the best way the processor has, from one line feed to the next,
// or 64 bytes at a time (AVX2). Both count alike; tests compare them.
enum class TScanKind { Best, EachLine, Windows };

// Whether this processor can scan that way.
bool CanScan(TScanKind kind);

// Counts bytes into scan, with the same marks for every block of one stream; only in a way the
// processor can.
void ScanLines(std::string_view bytes, TLineScan& scan, const TLineMarks& marks, TScanKind kind = TScanKind::Best);

}  // namespace vantrel
