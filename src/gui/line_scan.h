// Line feeds counted in a stream of bytes a block at a time: how many, where the last line
// starts, the longest line, the characters the bytes decode to (view_text.h), a mark every so
// many lines or bytes and a checkpoint within long lines. A job of short lines has millions of
// them, and the thread that receives the job counts them: where it can, the count looks at 64
// bytes at a time, does work of its own per line only where a mark falls or while every line
// so far has been short, and per character only for bytes above ASCII.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace vantrel {

// A line ends with a line feed; a carriage return right before it belongs to the line end.
// Characters are UTF-16 units: the bytes up to a place decode to that place less the deficit
// there, the bytes that add no unit (continuation bytes of valid sequences, but the first one
// of a four-byte sequence).
struct TLineScan {
  std::uint64_t Bytes = 0;
  std::int64_t LineFeeds = 0;
  std::int64_t CrLineFeeds = 0;  // line feeds with a carriage return before them
  std::uint64_t TailStart = 0;   // where the line after the last line feed starts
  std::uint64_t Longest = 0;     // characters of the longest ended line, without its line end
  std::uint64_t MarkedAt = 0;    // the line start of the last mark
  std::uint64_t CheckedAt = 0;   // the last mark or checkpoint
  // The deficit of all bytes and up to TailStart. The bytes of a sequence the stream ends
  // within are not in it until the sequence is whole: till then each counts as a character.
  std::uint64_t Deficit = 0;
  std::uint64_t TailDeficit = 0;
  // That unfinished sequence: its bytes so far, its length and its first byte.
  std::uint8_t Pending = 0;
  std::uint8_t Expected = 0;
  std::uint8_t Lead = 0;
  bool LastWasCr = false;
};

// Where a mark falls: at the line start after every line feed whose count is a multiple of
// Lines, and at the first line start Bytes or more after the previous mark. Within a line, a
// checkpoint falls at a character start Bytes or a little more (where exactly depends on the
// way of scanning) after the last mark or checkpoint.
struct TLineMarks {
  std::int64_t Lines;
  std::uint64_t Bytes;
  // Told the scan as it stands at the mark: TailStart is where the next line starts.
  std::function<void(const TLineScan& scan)> Mark;
  // Told where a character starts and the deficit before it.
  std::function<void(std::uint64_t byte, std::uint64_t deficit)> Checkpoint;
};

// How the bytes are looked at: the best way the processor has, a byte at a time, or 64 bytes
// at a time (AVX2). Both count alike; tests compare them.
enum class TScanKind { Best, EachByte, Windows };

// Whether this processor can scan that way.
bool CanScan(TScanKind kind);

// Counts bytes into scan, with the same marks for every block of one stream; only in a way the
// processor can.
void ScanLines(std::string_view bytes, TLineScan& scan, const TLineMarks& marks, TScanKind kind = TScanKind::Best);

}  // namespace vantrel
