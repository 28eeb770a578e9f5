// The data view's bytes: on disk with a sparse index of where lines start, so that memory does
// not grow with the job and any line is found by reading a bounded stretch. Bytes a job file
// holds as they came are read from that file; others are copied into an append-only private
// temporary file. Connection threads append; the GUI thread reads what an extent it took covers.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/line_scan.h"

namespace vantrel {

class TDataStore {
 public:
  // How far the store had grown when the extent was taken; readers use nothing beyond it.
  // A line ends with a line feed, and one carriage return before it belongs to the line end;
  // the bytes after the last line feed are a line as they are. The text is the lines decoded
  // (view_text.h), each followed by CR LF, counted in UTF-16 units.
  struct TExtent {
    std::uint64_t Bytes = 0;
    std::int64_t LineFeeds = 0;
    std::uint64_t TextEnd = 0;    // the text of the lines ended by a line feed
    std::uint64_t TailStart = 0;  // where the line after the last line feed starts
    std::uint64_t TailText = 0;   // that line's characters
    // The bytes at the end of a character that has not come whole yet: each shows as itself
    // until the rest comes, and then with the rest as one character.
    std::uint64_t Pending = 0;
    std::uint64_t Longest = 0;  // characters of the longest line, the unfinished one included

    bool HasTail() const { return Bytes > TailStart; }
    std::int64_t Lines() const { return LineFeeds + (HasTail() ? 1 : 0); }
    std::uint64_t TextLength() const { return TextEnd + (HasTail() ? TailText + 2 : 0); }
  };

  struct TLineSpan {
    std::uint64_t Byte;     // where the line starts in the file
    std::uint64_t Text;     // and in the text
    std::uint64_t Length;   // its characters, without its line end
    std::uint64_t Size;     // its bytes, without its line end
    std::uint64_t Deficit;  // bytes before it that add no character (line_scan.h)
  };

  // Where reading a long line for a column starts: the line's start or the last checkpoint in
  // it at or before the column, the column there, and where the next checkpoint or the line's
  // end lies with the deficit there. Between two places of equal deficit a column is a byte.
  struct TColumnStart {
    std::uint64_t Byte;
    std::uint64_t Column;
    std::uint64_t Deficit;
    std::uint64_t Next;
    std::uint64_t NextDeficit;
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

  // Any thread. Bytes that are at offset in the file open (readable) as descriptor are read
  // from there, through a descriptor of the store's own; without a descriptor (-1) they are
  // copied into the store's file. False for the call that first fails to store its bytes
  // (Error() says why); from then on the store takes nothing and reports nothing.
  bool Append(std::string_view bytes, int descriptor = -1, std::uint64_t offset = 0);
  // A copy on the clipboard keeps a store, and the job files it reads from may be emptied by
  // later jobs. Any thread; every Pin is undone by one Unpin.
  static void Pin(const std::shared_ptr<TDataStore>& store);
  static void Unpin(const TDataStore* store);
  // Before a job empties a job file: every pinned store copies what it reads from job files
  // into its own file, and copies later bytes as well. Returns why one could not, empty when
  // all did.
  static std::string DetachPinned();
  std::string Error() const;
  TExtent Extent() const;

  // The run that holds line, or the run whose text holds offset (the last one for offsets at
  // or beyond the text's end). Lines and offsets within extent.
  TLineRun RunOfLine(std::int64_t line, const TExtent& extent) const;
  TLineRun RunOfOffset(std::uint64_t offset, const TExtent& extent) const;
  // A line of a run taken within extent.
  TColumnStart StartOfColumn(const TLineSpan& line, std::uint64_t column) const;
  // Bytes from at, as many as were read: fewer only if reading fails (a job file emptied or
  // cut short by someone else).
  std::size_t Read(std::uint64_t at, std::size_t count, char* out) const;
  // All that readers have read so far: what showing a part of a job costs.
  std::uint64_t BytesRead() const { return FBytesRead; }
  // The text within extent, every line followed by CR LF, in blocks of about a MiB; raises
  // Exception ("Ansicht nicht lesbar: <Grund>") when the file cannot be read.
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
    std::uint64_t Deficit;
  };

  // A character start within a long line, with the deficit before it.
  struct TCheckpoint {
    std::uint64_t Byte;
    std::uint64_t Deficit;
  };

  // A stretch of the view's bytes from Start on, up to the next segment's Start or the
  // extent's end, at At in the file open as Source.
  struct TSegment {
    std::uint64_t Start;
    int Source;
    std::uint64_t At;
  };

  void Open(const std::vector<std::string>& folders);
  // Returns why not, empty when done.
  std::string Detach();
  // Under the lock: writes bytes at the end of the store's own file.
  bool WriteOwn(std::string_view bytes);
  // Under the lock: the view's next bytes are at at in source.
  void AddSegment(int source, std::uint64_t at);
  // Under the lock: the store's own descriptor of the file open as descriptor; -1 with
  // FError set when none can be had.
  int SourceOf(int descriptor);
  void Index(std::string_view bytes);
  TLineRun RunFrom(const TIndexEntry& from, const TIndexEntry* next, const TExtent& extent) const;
  // The run from the last entry the extent shows that is not past the target (past: an
  // entry lies beyond it).
  template <typename TPast>
  TLineRun RunBefore(const TExtent& extent, TPast past) const;

  int FFile = -1;
  mutable std::mutex FMutex;
  std::mutex FDetachMutex;
  std::string FError;
  bool FFailed = false;
  bool FDetached = false;
  std::uint64_t FOwnSize = 0;
  std::vector<TSegment> FSegments;
  // Descriptors of the job files read from, with the files' device and inode.
  struct TSource {
    dev_t Device;
    ino_t Inode;
    int Descriptor;
  };
  std::vector<TSource> FSources;
  // The count of what the store holds; its extent follows from it.
  TLineScan FScan;
  // Grows in pieces: one vector of a million entries, reallocated, would cost the appending
  // thread a copy and fresh pages each time.
  std::deque<TIndexEntry> FIndex{{0, 0, 0, 0}};
  std::deque<TCheckpoint> FCheckpoints;
  std::atomic<bool> FNewsPending{false};
  mutable std::atomic<std::uint64_t> FBytesRead{0};
};

}  // namespace vantrel
