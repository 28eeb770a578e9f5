// Line feed counting: both ways of scanning against a byte-by-byte count, on streams cut into
// blocks anywhere, with line feeds and carriage returns on and across window and block edges.
#include "gui/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

constexpr std::int64_t kMarkLines = 64;
constexpr std::uint64_t kMarkBytes = 4096;

// Each mark with the count as it stood there: line feeds, the next line's start, and line feeds
// after a carriage return (which a text offset needs).
using TMarks = std::vector<std::tuple<std::int64_t, std::uint64_t, std::int64_t>>;

struct TCount {
  TLineScan Scan;
  TMarks Marks;
};

// What the scan has to come to, a byte at a time.
TCount CountByteByByte(const std::string& bytes) {
  TCount count;
  TLineScan& scan = count.Scan;
  for (std::uint64_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\n') {
      continue;
    }
    const bool cr = at > 0 && bytes[at - 1] == '\r';
    scan.Longest = std::max(scan.Longest, at - scan.TailStart - (cr ? 1 : 0));
    ++scan.LineFeeds;
    scan.CrLineFeeds += cr ? 1 : 0;
    scan.TailStart = at + 1;
    if (scan.LineFeeds % kMarkLines == 0 || scan.TailStart - scan.MarkedAt >= kMarkBytes) {
      scan.MarkedAt = scan.TailStart;
      count.Marks.emplace_back(scan.LineFeeds, scan.TailStart, scan.CrLineFeeds);
    }
  }
  scan.Bytes = bytes.size();
  scan.LastWasCr = !bytes.empty() && bytes.back() == '\r';
  return count;
}

TCount Scan(const std::string& bytes, const std::vector<std::size_t>& cuts, TScanKind kind) {
  TCount count;
  const TLineMarks marks{kMarkLines, kMarkBytes, [&count](const TLineScan& scan) {
                           count.Marks.emplace_back(scan.LineFeeds, scan.TailStart, scan.CrLineFeeds);
                         }};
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
  EXPECT_EQ(got.Marks, want.Marks) << what;
}

// Lines of the lengths a stream's kind gives, each ended by LF, CR LF, or (now and then) a lone
// CR that belongs to the line.
std::string Stream(std::mt19937& random, std::size_t size, std::size_t shortest, std::size_t longest) {
  std::string bytes;
  std::uniform_int_distribution<std::size_t> length(shortest, longest);
  std::uniform_int_distribution<int> end(0, 5);
  while (bytes.size() < size) {
    bytes.append(length(random), 'x');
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
  return bytes;
}

TEST(LineScan, BothWaysCountAsByteByByte) {
  struct TKind {
    const char* Name;
    std::size_t Shortest;
    std::size_t Longest;
  };
  // Short lines keep the count per line; lines about a window long end in every position of
  // one; long lines set marks by size.
  const std::vector<TKind> kinds = {
      {"empty and short lines", 0, 3}, {"lines of about a window", 60, 70},
      {"80-byte lines", 78, 80},       {"mixed", 0, 300},
      {"long lines", 3000, 9000},
  };
  std::mt19937 random(15);
  for (const TKind& kind : kinds) {
    const std::string bytes = Stream(random, 200000, kind.Shortest, kind.Longest);
    const TCount want = CountByteByByte(bytes);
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
    for (const TScanKind way : {TScanKind::EachLine, TScanKind::Windows}) {
      if (!CanScan(way)) {
        continue;
      }
      for (const std::vector<std::size_t>& cuts : cut_ways) {
        ExpectSame(Scan(bytes, cuts, way), want,
                   std::string(kind.Name) + (way == TScanKind::Windows ? ", windows" : ", each line") + ", " +
                       std::to_string(cuts.size()) + " cuts");
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
