// Line feed counting: 64 bytes at a time with AVX2 where the processor has it, else from one
// line feed to the next.
#include "gui/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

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

// The line feed at byte at of the stream, with a carriage return before it or not.
[[gnu::always_inline]] inline void LineFeed(TLineScan& scan, const TLineMarks& marks, std::int64_t& multiple_at,
                                            std::uint64_t at, bool cr) {
  scan.Longest = std::max(scan.Longest, at - scan.TailStart - std::uint64_t{cr});
  ++scan.LineFeeds;
  scan.CrLineFeeds += cr ? 1 : 0;
  scan.TailStart = at + 1;
  const bool multiple = scan.LineFeeds == multiple_at;
  if (multiple) {
    multiple_at += marks.Lines;
  }
  if (multiple || scan.TailStart - scan.MarkedAt >= marks.Bytes) {
    scan.MarkedAt = scan.TailStart;
    marks.Mark(scan);
  }
}

TLineScan ScanEachLine(std::string_view bytes, TLineScan scan, const TLineMarks& marks) {
  std::int64_t multiple_at = MultipleAfter(scan, marks);
  std::size_t at = 0;
  while (const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at)) {
    const auto line_feed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    LineFeed(scan, marks, multiple_at, scan.Bytes + line_feed,
             line_feed > 0 ? bytes[line_feed - 1] == '\r' : scan.LastWasCr);
    at = line_feed + 1;
  }
  return scan;
}

#if defined(__x86_64__)

constexpr std::size_t kWindow = 64;

// The state of a scan and the work per window. The loop holds the counter itself, so that the
// compiler keeps the state in registers.
class TCounter {
 public:
  TCounter(const TLineScan& scan, const TLineMarks& marks)
      : FScan(scan), FMarks(marks), FMultipleAt(MultipleAfter(scan, marks)), FMarkByte(scan.MarkedAt + marks.Bytes) {}

  // A window at base in the stream with line feeds (a bit a byte, bit 0 for its first byte),
  // its carriage returns, and whether the byte before it is one.
  [[gnu::always_inline]] inline void Window(std::uint64_t line_feeds, std::uint64_t carriage_returns, bool cr_before,
                                            std::uint64_t base) {
    const std::uint64_t after_cr = line_feeds & ((carriage_returns << 1) | std::uint64_t{cr_before});
    const int count = std::popcount(line_feeds);
    const std::uint64_t tail_start = base + kWindow - static_cast<std::uint64_t>(std::countl_zero(line_feeds));
    if (FScan.LineFeeds + count >= FMultipleAt || tail_start >= FMarkByte) {
      FScan = EachLineFeed(FScan, FMarks, FMultipleAt, line_feeds, after_cr, base);
      FMultipleAt = MultipleAfter(FScan, FMarks);
      FMarkByte = FScan.MarkedAt + FMarks.Bytes;
      return;
    }
    // A line between two line feeds of one window is shorter than the window: it can be the
    // longest only while every line so far is that short.
    if (FScan.Longest < kWindow) {
      FScan.Longest = LongestIn(line_feeds, after_cr, base, FScan.TailStart, FScan.Longest);
    } else {
      const int first = std::countr_zero(line_feeds);
      FScan.Longest = std::max(FScan.Longest,
                               base + static_cast<std::uint64_t>(first) - FScan.TailStart - ((after_cr >> first) & 1));
    }
    FScan.LineFeeds += count;
    FScan.CrLineFeeds += std::popcount(after_cr);
    FScan.TailStart = tail_start;
  }

  TLineScan Scan() const { return FScan; }

 private:
  // The longest of longest and the lines the window's line feeds end.
  [[gnu::always_inline]] static std::uint64_t LongestIn(std::uint64_t line_feeds, std::uint64_t after_cr,
                                                        std::uint64_t base, std::uint64_t line_start,
                                                        std::uint64_t longest) {
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int bit = std::countr_zero(line_feeds);
      const std::uint64_t at = base + static_cast<std::uint64_t>(bit);
      longest = std::max(longest, at - line_start - ((after_cr >> bit) & 1));
      line_start = at + 1;
    }
    return longest;
  }

  // Taken and given back by value: a counter whose address escaped would live in memory.
  static TLineScan EachLineFeed(TLineScan scan, const TLineMarks& marks, std::int64_t multiple_at,
                                std::uint64_t line_feeds, std::uint64_t after_cr, std::uint64_t base) {
    for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
      const int bit = std::countr_zero(line_feeds);
      LineFeed(scan, marks, multiple_at, base + static_cast<std::uint64_t>(bit), ((after_cr >> bit) & 1) != 0);
    }
    return scan;
  }

  TLineScan FScan;
  const TLineMarks& FMarks;
  // Where the next mark falls at the latest: at this many line feeds, or at a line start at or
  // after this byte. The window's own check compares with these alone.
  std::int64_t FMultipleAt;
  std::uint64_t FMarkByte;
};

// Carriage returns are looked for only in windows with a line feed.
struct TAvx2Window {
  [[gnu::target("avx2"), gnu::always_inline]] explicit TAvx2Window(const char* window)
      : Low(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window))),
        High(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 32))) {}
  [[gnu::target("avx2"), gnu::always_inline]] std::uint64_t Mask(char wanted) const {
    const __m256i match = _mm256_set1_epi8(wanted);
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Low, match)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(High, match)));
    return low | std::uint64_t{high} << 32;
  }
  __m256i Low;
  __m256i High;
};

[[gnu::target("avx2,popcnt,bmi"), gnu::always_inline]] inline void CountWindow(TCounter& counter,
                                                                               const TAvx2Window& window,
                                                                               const char* bytes, std::size_t at,
                                                                               bool cr_first, std::uint64_t base) {
  if (const std::uint64_t line_feeds = window.Mask('\n'); line_feeds != 0) {
    counter.Window(line_feeds, window.Mask('\r'), at > 0 ? bytes[at - 1] == '\r' : cr_first, base + at);
  }
}

[[gnu::target("avx2,popcnt,bmi")]] TLineScan ScanWindows(std::string_view bytes, const TLineScan& scan,
                                                         const TLineMarks& marks) {
  TCounter counter(scan, marks);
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
    scan = ScanEachLine(bytes, scan, marks);
  }
#else
  scan = ScanEachLine(bytes, scan, marks);
#endif
  scan.Bytes += bytes.size();
  scan.LastWasCr = bytes.back() == '\r';
}

}  // namespace vantrel
