// Line feed and character counting: 64 bytes at a time with AVX2 where the processor has it,
// else a byte at a time.
#include "gui/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "gui/view_text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vantrel {

namespace {

// The next multiple of marks' Lines after the line feeds counted so far: where a mark falls by
// count. Worked out where a block starts and carried along, so that a line feed costs no
// division.
std::int64_t MultipleAfter(const TLineScan& scan, const TLineMarks& marks) {
  return (scan.LineFeeds / marks.Lines + 1) * marks.Lines;
}

// The line feed at byte at of the stream, with a carriage return before it or not, and the
// deficit before it.
[[gnu::always_inline]] inline void LineFeed(TLineScan& scan, const TLineMarks& marks, std::int64_t& multiple_at,
                                            std::uint64_t at, bool cr, std::uint64_t deficit) {
  scan.Longest = std::max(scan.Longest, at - scan.TailStart - (deficit - scan.TailDeficit) - std::uint64_t{cr});
  ++scan.LineFeeds;
  scan.CrLineFeeds += cr ? 1 : 0;
  scan.TailStart = at + 1;
  scan.TailDeficit = deficit;
  const bool multiple = scan.LineFeeds == multiple_at;
  if (multiple) {
    multiple_at += marks.Lines;
  }
  if (multiple || scan.TailStart - scan.MarkedAt >= marks.Bytes) {
    scan.MarkedAt = scan.CheckedAt = scan.TailStart;
    marks.Mark(scan);
  }
}

// The plain way: every byte on its own.
TLineScan ScanEachByte(std::string_view bytes, TLineScan scan, const TLineMarks& marks) {
  std::int64_t multiple_at = MultipleAfter(scan, marks);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::uint64_t place = scan.Bytes + at;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (scan.Pending > 0) {
      if (Continues(scan.Lead, scan.Pending, byte)) {
        if (++scan.Pending == scan.Expected) {
          scan.Deficit += scan.Expected - (scan.Expected == 4 ? 2U : 1U);
          scan.Pending = 0;
        }
        continue;
      }
      scan.Pending = 0;
    }
    if (place >= scan.CheckedAt + marks.Bytes) {
      scan.CheckedAt = place;
      marks.Checkpoint(place, scan.Deficit);
    }
    if (byte == '\n') {
      LineFeed(scan, marks, multiple_at, place, at > 0 ? bytes[at - 1] == '\r' : scan.LastWasCr, scan.Deficit);
    } else if (const int length = LeadLength(byte); length > 1) {
      scan.Pending = 1;
      scan.Expected = static_cast<std::uint8_t>(length);
      scan.Lead = byte;
    }
  }
  return scan;
}

#if defined(__x86_64__)

constexpr std::size_t kWindow = 64;

// The bits below bit (0 to 63).
[[gnu::always_inline]] inline std::uint64_t Below(int bit) { return (std::uint64_t{1} << bit) - 1; }

// A sequence the stream ended within goes on with the first bytes of the next block, or ends
// there: each of its bytes then stands for itself. Gives the bits of the block's bytes that add
// no unit; those of the earlier block go into the deficit.
std::uint64_t GoOnPending(std::string_view bytes, TLineScan& scan) {
  if (scan.Pending == 0) {
    return 0;
  }
  const int had = scan.Pending;
  std::uint64_t no_unit = 0;
  for (std::size_t at = 0; scan.Pending < scan.Expected && at < bytes.size(); ++at) {
    if (!Continues(scan.Lead, scan.Pending, static_cast<unsigned char>(bytes[at]))) {
      scan.Pending = 0;
      return 0;
    }
    no_unit |= AddsNoUnit(scan.Expected, scan.Pending) ? std::uint64_t{1} << at : 0;
    ++scan.Pending;
  }
  if (scan.Pending < scan.Expected) {
    return 0;
  }
  for (int place = 1; place < had; ++place) {
    scan.Deficit += AddsNoUnit(scan.Expected, place) ? 1 : 0;
  }
  scan.Pending = 0;
  return no_unit;
}

// The state of a scan and the work per window. The loop holds the counter itself, so that the
// compiler keeps the state in registers.
class TCounter {
 public:
  TCounter(const TLineScan& scan, const TLineMarks& marks, std::string_view bytes)
      : FScan(scan),
        FMarks(marks),
        FBytes(bytes),
        FMultipleAt(MultipleAfter(scan, marks)),
        FMarkByte(scan.MarkedAt + marks.Bytes),
        FCheckByte(scan.CheckedAt + marks.Bytes),
        FCarry(GoOnPending(bytes, FScan)) {}

  // The window at at in the block, at base + at in the stream, before its line feeds are
  // counted: a checkpoint where one is due, after the bytes of a sequence that reaches into the
  // window, and the bits of its bytes that add no unit, the sequences its lead bytes (C0 to FF)
  // start looked at in the block's bytes.
  [[gnu::always_inline]] inline std::uint64_t Characters(std::uint64_t base, std::size_t at, std::uint64_t leads) {
    if (base + at >= FCheckByte && FScan.Pending == 0) {
      FScan.CheckedAt = base + at + static_cast<std::uint64_t>(64 - std::countl_zero(FCarry));
      FCheckByte = FScan.CheckedAt + FMarks.Bytes;
      FMarks.Checkpoint(FScan.CheckedAt, FScan.Deficit + static_cast<std::uint64_t>(std::popcount(FCarry)));
    }
    std::uint64_t no_unit = std::exchange(FCarry, 0);
    for (; leads != 0; leads &= leads - 1) {
      no_unit |= Sequence(at, std::countr_zero(leads));
    }
    return no_unit;
  }

  // A window at base in the stream with line feeds (a bit a byte, bit 0 for its first byte),
  // its carriage returns, whether the byte before it is one, and its bytes that add no unit.
  [[gnu::always_inline]] inline void Window(std::uint64_t line_feeds, std::uint64_t carriage_returns, bool cr_before,
                                            std::uint64_t base, std::uint64_t no_unit) {
    const std::uint64_t after_cr = line_feeds & ((carriage_returns << 1) | std::uint64_t{cr_before});
    const int count = std::popcount(line_feeds);
    const int last = 63 - std::countl_zero(line_feeds);
    const std::uint64_t tail_start = base + static_cast<std::uint64_t>(last) + 1;
    if (FScan.LineFeeds + count >= FMultipleAt || tail_start >= FMarkByte) {
      FScan = EachLineFeed(FScan, FMarks, FMultipleAt, line_feeds, after_cr, base, no_unit);
      FMultipleAt = MultipleAfter(FScan, FMarks);
      FMarkByte = FScan.MarkedAt + FMarks.Bytes;
      FCheckByte = FScan.CheckedAt + FMarks.Bytes;
      return;
    }
    // A line between two line feeds of one window is shorter than the window: it can be the
    // longest only while every line so far is that short.
    if (FScan.Longest < kWindow) {
      FScan.Longest = LongestIn(FScan, line_feeds, after_cr, base, no_unit);
    } else {
      const int first = std::countr_zero(line_feeds);
      const std::uint64_t deficit = FScan.Deficit + static_cast<std::uint64_t>(std::popcount(no_unit & Below(first)));
      FScan.Longest = std::max(FScan.Longest, base + static_cast<std::uint64_t>(first) - FScan.TailStart -
                                                  (deficit - FScan.TailDeficit) - ((after_cr >> first) & 1));
    }
    FScan.LineFeeds += count;
    FScan.CrLineFeeds += std::popcount(after_cr);
    FScan.TailStart = tail_start;
    FScan.TailDeficit = FScan.Deficit + static_cast<std::uint64_t>(std::popcount(no_unit & Below(last)));
  }

  // After the window's line feeds.
  [[gnu::always_inline]] inline void Counted(std::uint64_t no_unit) {
    FScan.Deficit += static_cast<std::uint64_t>(std::popcount(no_unit));
  }

  TLineScan Scan() const { return FScan; }

 private:
  // The bits of the window at at whose bytes add no unit, of the sequence the lead byte at bit
  // starts if it is valid; those beyond the window are carried into the next. A sequence the
  // block ends within waits for the next block.
  std::uint64_t Sequence(std::size_t at, int bit) {
    const std::size_t start = at + static_cast<std::size_t>(bit);
    const auto lead = static_cast<unsigned char>(FBytes[start]);
    const int length = LeadLength(lead);
    int place = 1;
    while (place < length && start + static_cast<std::size_t>(place) < FBytes.size() &&
           Continues(lead, place, static_cast<unsigned char>(FBytes[start + static_cast<std::size_t>(place)]))) {
      ++place;
    }
    if (length < 2 || place < length) {
      if (length >= 2 && start + static_cast<std::size_t>(place) == FBytes.size()) {
        FScan.Pending = static_cast<std::uint8_t>(place);
        FScan.Expected = static_cast<std::uint8_t>(length);
        FScan.Lead = lead;
      }
      return 0;
    }
    std::uint64_t no_unit = 0;
    for (place = 1; place < length; ++place) {
      if (!AddsNoUnit(length, place)) {
        continue;
      }
      const int byte = bit + place;
      if (byte < static_cast<int>(kWindow)) {
        no_unit |= std::uint64_t{1} << byte;
      } else {
        FCarry |= std::uint64_t{1} << (byte - static_cast<int>(kWindow));
      }
    }
    return no_unit;
  }

  // The longest of the scan's longest and the lines the window's line feeds end.
  [[gnu::always_inline]] static std::uint64_t LongestIn(const TLineScan& scan, std::uint64_t line_feeds,
                                                        std::uint64_t after_cr, std::uint64_t base,
                                                        std::uint64_t no_unit) {
    std::uint64_t longest = scan.Longest;
    std::uint64_t line_start = scan.TailStart;
    std::uint64_t start_deficit = scan.TailDeficit;
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int bit = std::countr_zero(line_feeds);
      const std::uint64_t at = base + static_cast<std::uint64_t>(bit);
      const std::uint64_t deficit = scan.Deficit + static_cast<std::uint64_t>(std::popcount(no_unit & Below(bit)));
      longest = std::max(longest, at - line_start - (deficit - start_deficit) - ((after_cr >> bit) & 1));
      line_start = at + 1;
      start_deficit = deficit;
    }
    return longest;
  }

  // Taken and given back by value: a counter whose address escaped would live in memory.
  static TLineScan EachLineFeed(TLineScan scan, const TLineMarks& marks, std::int64_t multiple_at,
                                std::uint64_t line_feeds, std::uint64_t after_cr, std::uint64_t base,
                                std::uint64_t no_unit) {
    const std::uint64_t deficit = scan.Deficit;
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int bit = std::countr_zero(line_feeds);
      LineFeed(scan, marks, multiple_at, base + static_cast<std::uint64_t>(bit), ((after_cr >> bit) & 1) != 0,
               deficit + static_cast<std::uint64_t>(std::popcount(no_unit & Below(bit))));
    }
    return scan;
  }

  TLineScan FScan;
  const TLineMarks& FMarks;
  std::string_view FBytes;
  // Where the next mark falls at the latest: at this many line feeds, or at a line start at or
  // after this byte. The window's own check compares with these alone.
  std::int64_t FMultipleAt;
  std::uint64_t FMarkByte;
  std::uint64_t FCheckByte;
  // The bytes of the next window that add no unit, of sequences that began before it.
  std::uint64_t FCarry;
};

// Carriage returns are looked for only in windows with a line feed, lead bytes only in windows
// with bytes above ASCII.
struct TAvx2Window {
  [[gnu::target("avx2"), gnu::always_inline]] explicit TAvx2Window(const char* window)
      : Low(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window))),
        High(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32))) {}
  [[gnu::target("avx2"), gnu::always_inline]] static std::uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  [[gnu::target("avx2"), gnu::always_inline]] std::uint64_t Mask(char wanted) const {
    const __m256i match = _mm256_set1_epi8(wanted);
    return Bits(_mm256_cmpeq_epi8(Low, match), _mm256_cmpeq_epi8(High, match));
  }
  [[gnu::target("avx2"), gnu::always_inline]] std::uint64_t AboveAscii() const { return Bits(Low, High); }
  // Of the bytes above ASCII, those from C0 on: as signed bytes, those above BF's −65.
  [[gnu::target("avx2"), gnu::always_inline]] std::uint64_t Leads(std::uint64_t above_ascii) const {
    const __m256i bound = _mm256_set1_epi8(-65);
    return above_ascii & Bits(_mm256_cmpgt_epi8(Low, bound), _mm256_cmpgt_epi8(High, bound));
  }
  __m256i Low;
  __m256i High;
};

[[gnu::target("avx2,popcnt,bmi"), gnu::always_inline]] inline void CountWindow(TCounter& counter,
                                                                               const TAvx2Window& window,
                                                                               const char* bytes, std::size_t at,
                                                                               bool cr_first, std::uint64_t base) {
  const std::uint64_t above_ascii = window.AboveAscii();
  const std::uint64_t no_unit = counter.Characters(base, at, above_ascii != 0 ? window.Leads(above_ascii) : 0);
  if (const std::uint64_t line_feeds = window.Mask('\n'); line_feeds != 0) {
    counter.Window(line_feeds, window.Mask('\r'), at > 0 ? bytes[at - 1] == '\r' : cr_first, base + at, no_unit);
  }
  counter.Counted(no_unit);
}

[[gnu::target("avx2,popcnt,bmi")]] TLineScan ScanWindows(std::string_view bytes, const TLineScan& scan,
                                                         const TLineMarks& marks) {
  TCounter counter(scan, marks, bytes);
  const std::uint64_t base = scan.Bytes;
  const bool cr_first = scan.LastWasCr;
  std::size_t at = 0;
  for (; at + kWindow <= bytes.size(); at += kWindow) {
    CountWindow(counter, TAvx2Window(bytes.data() + at), bytes.data(), at, cr_first, base);
  }
  if (at < bytes.size()) {
    // The last bytes, fewer than a window, with nothing after them that counts.
    alignas(kWindow) char last[kWindow] = {};
    std::memcpy(last, bytes.data() + at, bytes.size() - at);
    CountWindow(counter, TAvx2Window(last), bytes.data(), at, cr_first, base);
  }
  return counter.Scan();
}

bool HasAvx2() {
  static const bool has =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  return has;
}

#endif

}  // namespace

bool CanScan(TScanKind kind) {
#if defined(__x86_64__)
  return kind != TScanKind::Windows || HasAvx2();
#else
  return kind != TScanKind::Windows;
#endif
}

void ScanLines(std::string_view bytes, TLineScan& scan, const TLineMarks& marks, TScanKind kind) {
  if (bytes.empty()) {
    return;
  }
#if defined(__x86_64__)
  if (kind == TScanKind::Windows || (kind == TScanKind::Best && HasAvx2())) {
    scan = ScanWindows(bytes, scan, marks);
  } else {
    scan = ScanEachByte(bytes, scan, marks);
  }
#else
  scan = ScanEachByte(bytes, scan, marks);
#endif
  scan.Bytes += bytes.size();
  scan.LastWasCr = bytes.back() == '\r';
}

}  // namespace vantrel
