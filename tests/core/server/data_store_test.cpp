// The data view's store: lines cut at line feeds across the blocks they came in, every line
// found through the sparse index with its place in the file and in the text, the text written
// with CR LF line ends, appends from many threads while a reader looks, and a store that
// cannot write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "gui/data_store.h"
#include "gui/view_text.h"

namespace vantrel {
namespace {

std::string TextOf(const TDataStore& store) {
  std::string text;
  store.WriteText(store.Extent(), [&text](std::string_view block) { text += block; });
  return text;
}

// Every line of the store, read through the index one line at a time.
std::vector<std::string> LinesOf(const TDataStore& store) {
  const TDataStore::TExtent extent = store.Extent();
  std::vector<std::string> lines;
  for (std::int64_t line = 0; line < extent.Lines(); ++line) {
    const TDataStore::TLineRun run = store.RunOfLine(line, extent);
    EXPECT_TRUE(run.Holds(line)) << line;
    const TDataStore::TLineSpan& span = run.Lines[static_cast<std::size_t>(line - run.FirstLine)];
    std::string bytes(span.Size, '\0');
    EXPECT_EQ(store.Read(span.Byte, bytes.size(), bytes.data()), bytes.size());
    EXPECT_EQ(span.Length, TextUnits(bytes)) << line;
    lines.push_back(std::move(bytes));
  }
  return lines;
}

struct TCase {
  const char* Name;
  std::vector<std::string> Blocks;
  std::vector<std::string> Lines;
  std::string Text;
};

TEST(DataStore, CutsLinesAtLineFeedsAcrossBlocks) {
  const std::vector<TCase> cases = {
      {"empty", {}, {}, ""},
      {"LF and CR LF", {"a\nb\r\n"}, {"a", "b"}, "a\r\nb\r\n"},
      {"empty lines", {"\n\r\n"}, {"", ""}, "\r\n\r\n"},
      {"lone CR stays", {"a\rb\n\r\r\n"}, {"a\rb", "\r"}, "a\rb\r\n\r\r\n"},
      {"a line in pieces is one line", {"a\nre", "st", "\n"}, {"a", "rest"}, "a\r\nrest\r\n"},
      {"CR and LF in two blocks", {"x\r", "\ny"}, {"x", "y"}, "x\r\ny\r\n"},
      {"unterminated rest", {"a\nrest"}, {"a", "rest"}, "a\r\nrest\r\n"},
      {"rest ending in CR", {"rest\r"}, {"rest\r"}, "rest\r\r\n"},
      {"raw bytes", {std::string("\0\xff\n", 3)}, {std::string("\0\xff", 2)}, std::string("\0\xff\r\n", 4)},
  };
  for (const TCase& test : cases) {
    TDataStore store;
    for (const std::string& block : test.Blocks) {
      ASSERT_TRUE(store.Append(block)) << test.Name;
    }
    EXPECT_EQ(LinesOf(store), test.Lines) << test.Name;
    EXPECT_EQ(TextOf(store), test.Text) << test.Name;
    EXPECT_EQ(store.Extent().TextLength(), test.Text.size()) << test.Name;
  }
}

// Characters as the view decodes them: lengths and offsets in UTF-16 units, a character split
// between two blocks counted whole once both are in, each byte of it as itself until then.
TEST(DataStore, CountsTheCharactersTheBytesDecodeTo) {
  struct TCharacters {
    const char* Name;
    std::vector<std::string> Blocks;
    std::vector<std::uint64_t> Lengths;  // of each line, after the last block
    std::uint64_t Pending;
  };
  const std::vector<TCharacters> cases = {
      {"UTF-8",
       {"Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC\n"},
       {7},
       0},
      {"a code point beyond 16 bits takes two", {"\xF0\x9F\x98\x80\n"}, {2}, 0},
      {"Latin-1 and Windows-1252, a byte each",
       {"Gr\xFC\xDF"
        "e \x80\n"},
       {7},
       0},
      {"split between blocks", {"Gr\xC3", "\xBC\xF0\x9F", "\x98", "\x80!"}, {6}, 0},
      {"still split", {"ab\xF0\x9F", "\x98"}, {5}, 3},
      {"cut by a line feed", {"\xE2\x82\n\xAC"}, {2, 1}, 0},
      {"cut by the next lead", {"\xC3", "\xC3\xBC"}, {2}, 0},
      {"invalid forms", {"\xC0\xAF\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80\xFF\n"}, {13}, 0},
  };
  for (const TCharacters& test : cases) {
    TDataStore store;
    std::string bytes;
    for (const std::string& block : test.Blocks) {
      ASSERT_TRUE(store.Append(block)) << test.Name;
      bytes += block;
    }
    const TDataStore::TExtent extent = store.Extent();
    EXPECT_EQ(extent.Pending, test.Pending) << test.Name;
    ASSERT_EQ(extent.Lines(), static_cast<std::int64_t>(test.Lengths.size())) << test.Name;
    std::uint64_t text = 0;
    for (std::int64_t line = 0; line < extent.Lines(); ++line) {
      const TDataStore::TLineRun run = store.RunOfLine(line, extent);
      const TDataStore::TLineSpan& span = run.Lines[static_cast<std::size_t>(line - run.FirstLine)];
      EXPECT_EQ(span.Length, test.Lengths[static_cast<std::size_t>(line)]) << test.Name << ", line " << line;
      EXPECT_EQ(span.Text, text) << test.Name << ", line " << line;
      text += span.Length + 2;
    }
    EXPECT_EQ(extent.TextLength(), text) << test.Name;
    // Saved as received, each line followed by CR LF.
    std::string saved;
    for (const char byte : bytes) {
      saved += byte == '\n' ? "\r\n" : std::string(1, byte);
    }
    EXPECT_EQ(TextOf(store), saved + (bytes.back() == '\n' ? "" : "\r\n")) << test.Name;
  }
}

// A column anywhere in a long line of characters of every length is found from a place close
// before it, where the characters before it are counted.
TEST(DataStore, FindsAnyColumnOfALongLineNearBy) {
  std::string line;
  while (line.size() < (std::size_t{1} << 20)) {
    line += "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 \xFF";
  }
  TDataStore store;
  const std::string bytes = "x\n" + line + "\n";
  for (std::size_t at = 0; at < bytes.size(); at += 70001) {
    ASSERT_TRUE(store.Append(std::string_view(bytes).substr(at, 70001)));
  }
  const TDataStore::TExtent extent = store.Extent();
  const TDataStore::TLineRun run = store.RunOfLine(1, extent);
  const TDataStore::TLineSpan& span = run.Lines[static_cast<std::size_t>(1 - run.FirstLine)];
  ASSERT_EQ(span.Length, TextUnits(line));
  for (std::uint64_t column = 0; column < span.Length; column += 9973) {
    const TDataStore::TColumnStart start = store.StartOfColumn(span, column);
    ASSERT_LE(start.Column, column);
    EXPECT_LT(column - start.Column, std::uint64_t{70} << 10) << column;
    EXPECT_EQ(TextUnits(std::string_view(line).substr(0, start.Byte - span.Byte)), start.Column) << column;
  }
}

// Short and long lines mixed so that runs end by line count and by size, lines far longer
// than a run, and a 3 MiB rest without a line end, appended in odd-sized blocks.
TEST(DataStore, FindsEveryLineByNumberAndByOffset) {
  std::vector<std::string> lines;
  std::string bytes;
  std::string text;
  for (int index = 0; index < 3000; ++index) {
    std::size_t size = static_cast<std::size_t>(index * 37 % 40);
    if (index % 1997 == 5) {
      size = std::size_t{300} << 10;
    }
    std::string line(size, static_cast<char>('a' + index % 26));
    lines.push_back(line);
    bytes += line + (index % 3 == 0 ? "\r\n" : "\n");
    text += line + "\r\n";
  }
  const std::string rest(std::size_t{3} << 20, 'r');
  lines.push_back(rest);
  bytes += rest;
  text += rest + "\r\n";

  TDataStore store;
  for (std::size_t at = 0; at < bytes.size(); at += 70001) {
    ASSERT_TRUE(store.Append(std::string_view(bytes).substr(at, 70001)));
  }
  const TDataStore::TExtent extent = store.Extent();
  ASSERT_EQ(extent.Lines(), static_cast<std::int64_t>(lines.size()));
  EXPECT_EQ(extent.Longest, rest.size());
  EXPECT_EQ(LinesOf(store), lines);
  EXPECT_EQ(TextOf(store), text);

  std::uint64_t offset = 0;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    // The first character of the line and the last of its line end both belong to it.
    for (const std::uint64_t at : {offset, offset + lines[line].size() + 1}) {
      const TDataStore::TLineRun run = store.RunOfOffset(at, extent);
      const auto index = static_cast<std::int64_t>(line);
      ASSERT_TRUE(run.Holds(index)) << line;
      EXPECT_EQ(run.Lines[static_cast<std::size_t>(index - run.FirstLine)].Text, offset) << line;
    }
    offset += lines[line].size() + 2;
  }
  EXPECT_EQ(offset, extent.TextLength());
}

// Each thread appends whole lines of its own; a reader meanwhile sees only whole lines of the
// form it expects within the extents it takes.
TEST(DataStore, ManyWritersAndAReader) {
  constexpr int kThreads = 4;
  constexpr int kLines = 3000;
  TDataStore store;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const TDataStore::TExtent extent = store.Extent();
      if (extent.LineFeeds == 0) {
        continue;
      }
      const std::int64_t line = extent.LineFeeds - 1;
      const TDataStore::TLineRun run = store.RunOfLine(line, extent);
      const TDataStore::TLineSpan& span = run.Lines[static_cast<std::size_t>(line - run.FirstLine)];
      std::string bytes(span.Size, '\0');
      ASSERT_EQ(store.Read(span.Byte, bytes.size(), bytes.data()), bytes.size());
      ASSERT_EQ(bytes.rfind("line ", 0), 0u) << bytes;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < kLines; ++i) {
        store.Append("line " + std::to_string(t) + " " + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  done = true;
  reader.join();

  std::vector<int> next(kThreads, 0);
  for (const std::string& line : LinesOf(store)) {
    const int thread = line[5] - '0';
    EXPECT_EQ(line, "line " + std::to_string(thread) + " " + std::to_string(next[thread]++));
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

// A job file the test writes and may empty, as the next job to it would.
class TJobFileFixture {
 public:
  TJobFileFixture() : FDescriptor(::mkstemp(FName.data())) { ::unlink(FName.c_str()); }
  ~TJobFileFixture() { ::close(FDescriptor); }
  TJobFileFixture(const TJobFileFixture&) = delete;
  TJobFileFixture& operator=(const TJobFileFixture&) = delete;

  // Appends bytes to the file and gives where they start.
  std::uint64_t Write(std::string_view bytes) {
    const std::uint64_t at = FSize;
    EXPECT_EQ(::pwrite(FDescriptor, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
    FSize += bytes.size();
    return at;
  }
  void Empty() { ASSERT_EQ(::ftruncate(FDescriptor, 0), 0); }
  int Descriptor() const { return FDescriptor; }

 private:
  std::string FName = "/tmp/vantrel-job-XXXXXX";
  int FDescriptor;
  std::uint64_t FSize = 0;
};

// Bytes a job file holds are read from it, between bytes of the store's own; emptied by
// someone else, the file reads short, and the store still holds as many lines and refuses
// to save. A pinned store copies them first, and later ones too.
TEST(DataStore, ReadsFromTheJobFileAndKeepsWhatItHoldsWhenPinned) {
  for (const bool pinned : {false, true}) {
    TJobFileFixture job;
    const auto store = std::make_shared<TDataStore>();
    const std::string first = "first\n";
    ASSERT_TRUE(store->Append(first, job.Descriptor(), job.Write(first)));
    ASSERT_TRUE(store->Append("own\n"));
    const std::string second = "second li";
    ASSERT_TRUE(store->Append(second, job.Descriptor(), job.Write(second)));
    const std::string rest = "ne\nrest";
    ASSERT_TRUE(store->Append(rest, job.Descriptor(), job.Write(rest)));
    EXPECT_EQ(LinesOf(*store), (std::vector<std::string>{"first", "own", "second line", "rest"}));

    if (pinned) {
      TDataStore::Pin(store);
      EXPECT_EQ(TDataStore::DetachPinned(), "");
      const std::string late = "\nlate\n";
      ASSERT_TRUE(store->Append(late, job.Descriptor(), job.Write(late)));
    }
    job.Empty();
    if (pinned) {
      EXPECT_EQ(LinesOf(*store), (std::vector<std::string>{"first", "own", "second line", "rest", "late"}));
      EXPECT_EQ(TextOf(*store), "first\r\nown\r\nsecond line\r\nrest\r\nlate\r\n");
      TDataStore::Unpin(store.get());
    } else {
      const TDataStore::TExtent extent = store->Extent();
      for (std::int64_t line = 0; line < extent.Lines(); ++line) {
        EXPECT_TRUE(store->RunOfLine(line, extent).Holds(line)) << line;
      }
      try {
        TextOf(*store);
        ADD_FAILURE() << "the text of an emptied job file was read";
      } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Ansicht nicht lesbar: Auftragsdatei gekürzt");
      }
    }
  }
}

// Jobs append from their job files while a reader looks and the store is pinned and copied
// midway; every job file is emptied after that, and every line is still there, in order.
TEST(DataStore, AppendsFromJobFilesWhileACopyIsMade) {
  constexpr int kThreads = 3;
  constexpr int kLines = 2000;
  const auto store = std::make_shared<TDataStore>();
  std::vector<std::unique_ptr<TJobFileFixture>> jobs;
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back(std::make_unique<TJobFileFixture>());
  }
  std::atomic<int> written{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const TDataStore::TExtent extent = store->Extent();
      if (extent.LineFeeds > 0) {
        const TDataStore::TLineRun run = store->RunOfLine(extent.LineFeeds - 1, extent);
        ASSERT_TRUE(run.Holds(extent.LineFeeds - 1));
      }
    }
  });
  std::thread copier([&] {
    while (written < kThreads * kLines / 2) {
      std::this_thread::yield();
    }
    TDataStore::Pin(store);
    EXPECT_EQ(TDataStore::DetachPinned(), "");
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "line " + std::to_string(t) + " " + std::to_string(i) + "\n";
        store->Append(line, jobs[t]->Descriptor(), jobs[t]->Write(line));
        ++written;
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  copier.join();
  done = true;
  reader.join();
  for (const auto& job : jobs) {
    job->Empty();
  }

  std::vector<int> next(kThreads, 0);
  for (const std::string& line : LinesOf(*store)) {
    const int thread = line[5] - '0';
    EXPECT_EQ(line, "line " + std::to_string(thread) + " " + std::to_string(next[thread]++));
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
  TDataStore::Unpin(store.get());
}

TEST(DataStore, WithoutAFileReportsOnceAndTakesNothing) {
  for (const std::vector<std::string>& folders :
       {std::vector<std::string>{"/nonexistent/vantrel/store"}, std::vector<std::string>{"/dev/shm"}}) {
    TDataStore store(folders);
    EXPECT_FALSE(store.Append("a\n"));
    EXPECT_NE(store.Error().find(folders.front()), std::string::npos) << store.Error();
    EXPECT_TRUE(store.Append("b\n"));
    EXPECT_EQ(store.Extent().Bytes, 0u);
  }
}

// A full disk, as a file size limit: the view keeps the blocks stored before.
TEST(DataStore, AFailedWriteEndsTheStore) {
  TDataStore store;
  ASSERT_TRUE(store.Append("kept\n"));
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool stored = store.Append(std::string(8192, 'x') + "\n");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(stored);
  EXPECT_FALSE(store.Error().empty());
  EXPECT_TRUE(store.Append("later\n"));
  EXPECT_EQ(TextOf(store), "kept\r\n");
}

}  // namespace
}  // namespace vantrel
