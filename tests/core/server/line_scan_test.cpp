// Line feed and character counting: both ways of scanning against a count of the whole
// stream, on streams cut into blocks anywhere, with line feeds and carriage returns, and UTF-8
// sequences valid and not, on and across window and block edges.
#include "gui/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/view_text.h"

namespace vantrel {
namespace {

constexpr std::int64_t kMarkLines = 64;
constexpr std::uint64_t kMarkBytes = 4096;

// Each mark with the count as it stood there: line feeds, the next line's start, line feeds
// after a carriage return and the deficit there (which a text offset needs).
using TMarks = std::vector<std::tuple<std::int64_t, std::uint64_t, std::int64_t, std::uint64_t>>;
using TCheckpoints = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct TCount {
  TLineScan Scan;
  TMarks Marks;
  TCheckpoints Checkpoints;
};

// The bytes before at that add no unit, the stream's end taken as the end of its text.
std::uint64_t DeficitBefore(const std::string& bytes, std::uint64_t at) {
  return at - TextUnits(std::string_view(bytes).substr(0, at));
}

// What the scan has to come to, line by line with the decoder's own count; checkpoints are
// checked apart.
TCount CountWhole(const std::string& bytes) {
  TCount count;
  TLineScan& scan = count.Scan;
  for (std::uint64_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\n') {
      continue;
    }
    const bool cr = at > 0 && bytes[at - 1] == '\r';
    const std::uint64_t end = at - (cr ? 1 : 0);
    scan.Longest = std::max<std::uint64_t>(
        scan.Longest, TextUnits(std::string_view(bytes).substr(scan.TailStart, end - scan.TailStart)));
    ++scan.LineFeeds;
    scan.CrLineFeeds += cr ? 1 : 0;
    scan.TailStart = at + 1;
    if (scan.LineFeeds % kMarkLines == 0 || scan.TailStart - scan.MarkedAt >= kMarkBytes) {
      scan.MarkedAt = scan.TailStart;
      count.Marks.emplace_back(scan.LineFeeds, scan.TailStart, scan.CrLineFeeds, DeficitBefore(bytes, scan.TailStart));
    }
  }
  scan.Bytes = bytes.size();
  scan.LastWasCr = !bytes.empty() && bytes.back() == '\r';
  scan.Deficit = DeficitBefore(bytes, bytes.size());
  scan.TailDeficit = DeficitBefore(bytes, scan.TailStart);
  // A sequence valid so far that the stream ends within.
  for (std::size_t length = 1; length <= 3 && length <= bytes.size(); ++length) {
    const std::size_t start = bytes.size() - length;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    bool goes_on = static_cast<std::size_t>(LeadLength(lead)) > length;
    for (std::size_t place = 1; goes_on && place < length; ++place) {
      goes_on = Continues(lead, static_cast<int>(place), static_cast<unsigned char>(bytes[start + place]));
    }
    if (goes_on) {
      scan.Pending = static_cast<std::uint8_t>(length);
      scan.Expected = static_cast<std::uint8_t>(LeadLength(lead));
      scan.Lead = lead;
      break;
    }
  }
  return count;
}

// Each checkpoint at a character start with the deficit before it, and none far from the
// last mark or checkpoint: a column of a long line is found from at most that far back.
void ExpectCheckpoints(const TCount& got, const std::string& bytes, const std::string& what) {
  std::vector<bool> starts(bytes.size() + 1, false);
  starts[bytes.size()] = true;
  for (std::size_t at = 0; at < bytes.size(); at += CharacterBytes(std::string_view(bytes).substr(at))) {
    starts[at] = true;
  }
  std::vector<std::uint64_t> points;
  for (const auto& mark : got.Marks) {
    points.push_back(std::get<1>(mark));
  }
  for (const auto& [byte, deficit] : got.Checkpoints) {
    ASSERT_LE(byte, bytes.size()) << what;
    EXPECT_TRUE(starts[byte]) << what << ": checkpoint at " << byte << " within a character";
    EXPECT_EQ(deficit, DeficitBefore(bytes, byte)) << what << ": checkpoint at " << byte;
    points.push_back(byte);
  }
  points.push_back(0);
  points.push_back(bytes.size());
  std::sort(points.begin(), points.end());
  for (std::size_t index = 1; index < points.size(); ++index) {
    EXPECT_LE(points[index] - points[index - 1], kMarkBytes + 2 * 64) << what << ": from " << points[index - 1];
  }
}

TCount Scan(const std::string& bytes, const std::vector<std::size_t>& cuts, TScanKind kind) {
  TCount count;
  const TLineMarks marks{
      kMarkLines, kMarkBytes,
      [&count](const TLineScan& scan) {
        count.Marks.emplace_back(scan.LineFeeds, scan.TailStart, scan.CrLineFeeds, scan.TailDeficit);
      },
      [&count](std::uint64_t byte, std::uint64_t deficit) { count.Checkpoints.emplace_back(byte, deficit); }};
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    ScanLines(std::string_view(bytes).substr(from, cut - from), count.Scan, marks, kind);
    from = cut;
  }
  ScanLines(std::string_view(bytes).substr(from), count.Scan, marks, kind);
  return count;
}

void ExpectSame(const TCount& got, const TCount& want, const std::string& what) {
  EXPECT_EQ(got.Scan.Bytes, want.Scan.Bytes) << what;
  EXPECT_EQ(got.Scan.LineFeeds, want.Scan.LineFeeds) << what;
  EXPECT_EQ(got.Scan.CrLineFeeds, want.Scan.CrLineFeeds) << what;
  EXPECT_EQ(got.Scan.TailStart, want.Scan.TailStart) << what;
  EXPECT_EQ(got.Scan.Longest, want.Scan.Longest) << what;
  EXPECT_EQ(got.Scan.MarkedAt, want.Scan.MarkedAt) << what;
  EXPECT_EQ(got.Scan.LastWasCr, want.Scan.LastWasCr) << what;
  EXPECT_EQ(got.Scan.Deficit, want.Scan.Deficit) << what;
  EXPECT_EQ(got.Scan.TailDeficit, want.Scan.TailDeficit) << what;
  EXPECT_EQ(got.Scan.Pending, want.Scan.Pending) << what;
  if (want.Scan.Pending > 0) {
    EXPECT_EQ(got.Scan.Expected, want.Scan.Expected) << what;
    EXPECT_EQ(got.Scan.Lead, want.Scan.Lead) << what;
  }
  EXPECT_EQ(got.Marks, want.Marks) << what;
}

// What lines are made of: plain text, or text with characters of two to four bytes and
// sequences that are not valid UTF-8 (a stray continuation byte, bytes that start none,
// sequences cut short, an overlong form, a surrogate, a code point beyond U+10FFFF).
std::string LineBytes(std::mt19937& random, std::size_t length, bool utf8) {
  if (!utf8) {
    return std::string(length, 'x');
  }
  static const std::vector<std::string> pieces = {"x",
                                                  "x",
                                                  "x",
                                                  "x",
                                                  "\xC3\xBC",
                                                  "\xE2\x82\xAC",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xBC",
                                                  "\xC0",
                                                  "\xFF",
                                                  "\xE2\x82",
                                                  "\xF0\x9F",
                                                  "\xF0\x9F\x98",
                                                  "\xC3",
                                                  "\xE0\x80\x80",
                                                  "\xED\xA0\x80",
                                                  "\xF4\x90\x80\x80"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::string bytes;
  while (bytes.size() < length) {
    bytes += pieces[piece(random)];
  }
  return bytes;
}

// Lines of the lengths a stream's kind gives, each ended by LF, CR LF, or (now and then) a lone
// CR that belongs to the line.
std::string Stream(std::mt19937& random, std::size_t size, std::size_t shortest, std::size_t longest, bool utf8) {
  std::string bytes;
  std::uniform_int_distribution<std::size_t> length(shortest, longest);
  std::uniform_int_distribution<int> end(0, 5);
  while (bytes.size() < size) {
    bytes += LineBytes(random, length(random), utf8);
    switch (end(random)) {
      case 0:
        bytes += "\r\n";
        break;
      case 1:
        bytes += '\r';
        break;
      default:
        bytes += '\n';
    }
  }
  // A last line that ends within a sequence.
  if (utf8) {
    bytes += "ab\xF0\x9F\x98";
  }
  return bytes;
}

TEST(LineScan, BothWaysCountAsTheWholeStream) {
  struct TKind {
    const char* Name;
    std::size_t Shortest;
    std::size_t Longest;
    bool Utf8;
  };
  // Short lines keep the count per line; lines about a window long end in every position of
  // one; long lines set marks by size, and lines longer than that checkpoints.
  const std::vector<TKind> kinds = {
      {"empty and short lines", 0, 3, false}, {"lines of about a window", 60, 70, false},
      {"80-byte lines", 78, 80, false},       {"mixed", 0, 300, false},
      {"long lines", 3000, 9000, false},      {"very long lines", 8000, 15000, false},
      {"short UTF-8 lines", 0, 5, true},      {"UTF-8 lines of about a window", 55, 70, true},
      {"mixed UTF-8", 0, 300, true},          {"very long UTF-8 lines", 8000, 15000, true},
  };
  std::mt19937 random(15);
  for (const TKind& kind : kinds) {
    const std::string bytes = Stream(random, 200000, kind.Shortest, kind.Longest, kind.Utf8);
    const TCount want = CountWhole(bytes);
    ASSERT_GT(want.Marks.size(), 10U) << kind.Name;
    // Whole, in blocks of one byte to a few windows, and in blocks of any size.
    std::vector<std::vector<std::size_t>> cut_ways{{}};
    for (const std::size_t most : {std::size_t{3}, std::size_t{200}, std::size_t{70000}}) {
      std::vector<std::size_t> cuts;
      std::uniform_int_distribution<std::size_t> step(1, most);
      for (std::size_t at = step(random); at < bytes.size(); at += step(random)) {
        cuts.push_back(at);
      }
      cut_ways.push_back(std::move(cuts));
    }
    for (const TScanKind way : {TScanKind::EachByte, TScanKind::Windows}) {
      if (!CanScan(way)) {
        continue;
      }
      for (const std::vector<std::size_t>& cuts : cut_ways) {
        const std::string what = std::string(kind.Name) + (way == TScanKind::Windows ? ", windows" : ", each byte") +
                                 ", " + std::to_string(cuts.size()) + " cuts";
        const TCount got = Scan(bytes, cuts, way);
        ExpectSame(got, want, what);
        ExpectCheckpoints(got, bytes, what);
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
