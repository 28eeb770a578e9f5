// The data view's bytes: an append-only private temporary file on disk with a sparse index of
// where lines start, so that memory does not grow with the job and any line is found by
// reading a bounded stretch of the file. Connection threads append; the GUI thread reads what
// an extent it took covers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class TDataStore {
 public:
  // How far the store had grown when the extent was taken; readers use nothing beyond it.
  // A line ends with a line feed, and one carriage return before it belongs to the line end;
  // the bytes after the last line feed are a line as they are. The text counts each line
  // with CR LF after it, one character a byte.
  struct TExtent {
    std::uint64_t Bytes = 0;
    std::int64_t LineFeeds = 0;
    std::uint64_t TextEnd = 0;    // the text of the lines ended by a line feed
    std::uint64_t TailStart = 0;  // where the line after the last line feed starts
    std::uint64_t Longest = 0;    // characters of the longest line, the unfinished one included

    bool HasTail() const { return Bytes > TailStart; }
    std::int64_t Lines() const { return LineFeeds + (HasTail() ? 1 : 0); }
    std::uint64_t TextLength() const { return TextEnd + (HasTail() ? Bytes - TailStart + 2 : 0); }
  };

  struct TLineSpan {
    std::uint64_t Byte;    // where the line starts in the file
    std::uint64_t Text;    // and in the text
    std::uint64_t Length;  // without its line end
  };

  // The lines from one index entry to the next: what one look-up reads.
  struct TLineRun {
    std::int64_t FirstLine = 0;
    std::vector<TLineSpan> Lines;
    bool Last = false;  // the run reaches the extent's end and grows with the store

    bool Holds(std::int64_t line) const {
      return line >= FirstLine && line < FirstLine + static_cast<std::int64_t>(Lines.size());
    }
  };

  // Opens the file in the user's cache folder, else in /var/tmp. A store that cannot be
  // opened takes nothing; its first Append reports why.
  TDataStore();
  // The same in the given folders, in order.
  explicit TDataStore(const std::vector<std::string>& folders);
  ~TDataStore();
  TDataStore(const TDataStore&) = delete;
  TDataStore& operator=(const TDataStore&) = delete;

  // Any thread. False for the call that first fails to store its bytes (Error() says why);
  // from then on the store takes nothing and reports nothing.
  bool Append(std::string_view bytes);
  std::string Error() const;
  TExtent Extent() const;

  // The run that holds line, or the run whose text holds offset (the last one for offsets at
  // or beyond the text's end). Lines and offsets within extent.
  TLineRun RunOfLine(std::int64_t line, const TExtent& extent) const;
  TLineRun RunOfOffset(std::uint64_t offset, const TExtent& extent) const;
  // Bytes from at, as many as were read: fewer only if reading the file fails.
  std::size_t Read(std::uint64_t at, std::size_t count, char* out) const;
  // All that readers have read so far: what showing a part of a job costs.
  std::uint64_t BytesRead() const { return FBytesRead; }
  // The text within extent, every line followed by CR LF, in blocks of about a MiB; raises
  // std::system_error when the file cannot be read.
  void WriteText(const TExtent& extent, const std::function<void(std::string_view)>& write) const;

  // Whether the reader has to be told the store grew: true for the first append after the
  // reader called NewsTaken.
  bool NewsDue() { return !FNewsPending.exchange(true); }
  void NewsTaken() { FNewsPending = false; }

 private:
  struct TIndexEntry {
    std::int64_t Line;
    std::uint64_t Byte;
    std::uint64_t Text;
  };

  void Open(const std::vector<std::string>& folders);
  void Index(std::string_view bytes);
  TLineRun RunFrom(const TIndexEntry& from, const TIndexEntry* next, const TExtent& extent) const;
  // The run from the last entry the extent shows that is not past the target (past: an
  // entry lies beyond it).
  template <typename TPast>
  TLineRun RunBefore(const TExtent& extent, TPast past) const;

  int FFile = -1;
  mutable std::mutex FMutex;
  std::string FError;
  bool FFailed = false;
  TExtent FExtent;
  bool FLastWasCr = false;
  std::vector<TIndexEntry> FIndex{{0, 0, 0}};
  std::atomic<bool> FNewsPending{false};
  mutable std::atomic<std::uint64_t> FBytesRead{0};
};

}  // namespace vantrel
