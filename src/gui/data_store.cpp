// The data store: the file, appending and indexing under one lock, and the bounded look-ups.
#include "gui/data_store.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/errors.h"
#include "core/system_error_text.h"
#include "gui/view_text.h"

namespace vantrel {

namespace {

// An index entry at least every this many lines, and at the first line start this many bytes
// after the last entry: a look-up reads at most this much of the file and lays out at most
// this many lines. Each entry costs the receiving thread a stop in its count and fresh heap:
// a job of short lines makes one every 64 KiB, not one every few KiB.
constexpr std::int64_t kRunLines = 1024;
constexpr std::uint64_t kRunBytes = std::uint64_t{64} << 10;
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::uint64_t kCloseAside = std::uint64_t{16} << 20;
constexpr std::size_t kMostSources = 16;
// A read that ends early without an error: someone emptied or cut the job file.
constexpr const char* kJobFileCut = "Auftragsdatei gekürzt";

std::vector<std::string> DefaultFolders() {
  std::vector<std::string> folders;
  const char* const cache = std::getenv("XDG_CACHE_HOME");
  const char* const home = std::getenv("HOME");
  if (cache != nullptr && cache[0] == '/') {
    folders.emplace_back(cache);
  } else if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.cache");
  }
  folders.emplace_back("/var/tmp");
  return folders;
}

// A file no other process can open: without a name where the system allows that, else named
// only for the moment between creating and removing it.
int OpenPrivateFile(const std::string& folder) {
  const int file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return file;
  }
  std::string name = folder + "/vantrel-data-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(name.c_str());
  }
  return named;
}

// Bytes from at, as many as were read: fewer at the file's end, or with errno set when
// reading fails.
std::size_t ReadFully(int file, std::uint64_t at, std::size_t count, char* out) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t read = ::pread(file, out + done, count - done, static_cast<off_t>(at + done));
    if (read > 0) {
      done += static_cast<std::size_t>(read);
    } else if (read < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

// Whether all was written; errno says why not.
bool WriteFully(int file, std::uint64_t at, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::pwrite(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count == 0) {
        errno = ENOSPC;
      }
      return false;
    }
  }
  return true;
}

// Where the text of the lines a scan has seen ends: each line's end is CR LF in the text, one
// character more than in the bytes for a bare line feed.
std::uint64_t TextEnd(const TLineScan& scan) {
  return scan.TailStart - scan.TailDeficit + static_cast<std::uint64_t>(scan.LineFeeds - scan.CrLineFeeds);
}

TDataStore::TExtent ExtentOf(const TLineScan& scan) {
  const std::uint64_t tail_text = (scan.Bytes - scan.Deficit) - (scan.TailStart - scan.TailDeficit);
  return {.Bytes = scan.Bytes,
          .LineFeeds = scan.LineFeeds,
          .TextEnd = TextEnd(scan),
          .TailStart = scan.TailStart,
          .TailText = tail_text,
          .Pending = scan.Pending,
          .Longest = std::max(scan.Longest, tail_text)};
}

}  // namespace

TDataStore::TDataStore() : TDataStore(DefaultFolders()) {}

TDataStore::TDataStore(const std::vector<std::string>& folders) { Open(folders); }

// The kernel frees a file's pages as its last descriptor closes, also those of a job file
// removed meanwhile: for a large job tens of milliseconds, which the thread that lets the
// store go (often the GUI thread) does not wait.
TDataStore::~TDataStore() {
  std::vector<int> files;
  if (FFile >= 0) {
    files.push_back(FFile);
  }
  for (const TSource& source : FSources) {
    files.push_back(source.Descriptor);
  }
  const auto close_all = [files] {
    for (const int file : files) {
      ::close(file);
    }
  };
  if (FScan.Bytes < kCloseAside) {
    close_all();
  } else {
    std::thread(close_all).detach();
  }
}

// A folder in memory (tmpfs) would put the job back into memory, only elsewhere.
void TDataStore::Open(const std::vector<std::string>& folders) {
  FError = "kein Ordner";
  for (const std::string& folder : folders) {
    ::mkdir(folder.c_str(), 0700);
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) != 0) {
      FError = folder + ": " + SystemErrorText(errno);
      continue;
    }
    if (system.f_type == TMPFS_MAGIC) {
      FError = folder + ": tmpfs";
      continue;
    }
    FFile = OpenPrivateFile(folder);
    if (FFile >= 0) {
      FError.clear();
      return;
    }
    FError = folder + ": " + SystemErrorText(errno);
  }
}

bool TDataStore::Append(std::string_view bytes, int descriptor, std::uint64_t offset) {
  if (bytes.empty()) {
    return true;
  }
  const std::lock_guard lock(FMutex);
  if (FFailed) {
    return true;
  }
  // A store that has to outlive its job files, or cannot read them, keeps a copy.
  const int source = descriptor < 0 || FDetached ? -1 : SourceOf(descriptor);
  if (source >= 0) {
    AddSegment(source, offset);
  } else if (!WriteOwn(bytes)) {
    FFailed = true;
    return false;
  }
  Index(bytes);
  return true;
}

bool TDataStore::WriteOwn(std::string_view bytes) {
  if (FFile < 0) {
    return false;
  }
  // The part of a block that did reach the file stays beyond the extent: the view ends with
  // the last whole block.
  if (!WriteFully(FFile, FOwnSize, bytes)) {
    FError = SystemErrorText(errno);
    return false;
  }
  AddSegment(FFile, FOwnSize);
  FOwnSize += bytes.size();
  return true;
}

void TDataStore::AddSegment(int source, std::uint64_t at) {
  if (!FSegments.empty()) {
    const TSegment& last = FSegments.back();
    if (last.Source == source && last.At + (FScan.Bytes - last.Start) == at) {
      return;
    }
  }
  FSegments.push_back({FScan.Bytes, source, at});
}

int TDataStore::SourceOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return -1;
  }
  // Usually the file of the block before.
  for (auto source = FSources.rbegin(); source != FSources.rend(); ++source) {
    if (source->Device == status.st_dev && source->Inode == status.st_ino) {
      return source->Descriptor;
    }
  }
  // Each file read from holds a descriptor as long as the view shows it: many jobs at once are
  // copied instead, so that the view does not take the descriptors connections need.
  if (FSources.size() == kMostSources) {
    return -1;
  }
  const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (own >= 0) {
    FSources.push_back({status.st_dev, status.st_ino, own});
  }
  return own;
}

namespace {

struct TPinned {
  const TDataStore* Store;
  std::weak_ptr<TDataStore> Owner;
};

std::mutex PinnedMutex;
std::vector<TPinned> Pinned;

}  // namespace

void TDataStore::Pin(const std::shared_ptr<TDataStore>& store) {
  const std::lock_guard lock(PinnedMutex);
  Pinned.push_back({store.get(), store});
}

void TDataStore::Unpin(const TDataStore* store) {
  const std::lock_guard lock(PinnedMutex);
  const auto found =
      std::find_if(Pinned.begin(), Pinned.end(), [store](const TPinned& pinned) { return pinned.Store == store; });
  if (found != Pinned.end()) {
    Pinned.erase(found);
  }
}

std::string TDataStore::DetachPinned() {
  std::vector<std::shared_ptr<TDataStore>> stores;
  {
    const std::lock_guard lock(PinnedMutex);
    for (const TPinned& pinned : Pinned) {
      if (std::shared_ptr<TDataStore> store = pinned.Owner.lock()) {
        stores.push_back(std::move(store));
      }
    }
  }
  std::string reason;
  for (const std::shared_ptr<TDataStore>& store : stores) {
    if (std::string failed = store->Detach(); !failed.empty()) {
      reason = std::move(failed);
    }
  }
  return reason;
}

std::string TDataStore::Detach() {
  // Two jobs that begin at once both detach: the second must not go on to empty its job file
  // while the first still copies from it.
  const std::lock_guard detaching(FDetachMutex);
  std::vector<TSegment> segments;
  std::uint64_t end = 0;
  std::uint64_t own = 0;
  const auto length_of = [&segments, &end](std::size_t index) {
    return (index + 1 < segments.size() ? segments[index + 1].Start : end) - segments[index].Start;
  };
  {
    const std::lock_guard lock(FMutex);
    if (FDetached) {
      return {};
    }
    if (FFile < 0) {
      return FError;
    }
    FDetached = true;
    segments = FSegments;
    end = FScan.Bytes;
    // The copies go to a stretch of the own file kept for them; appends go on beyond it.
    own = FOwnSize;
    for (std::size_t index = 0; index < segments.size(); ++index) {
      if (segments[index].Source != FFile) {
        FOwnSize += length_of(index);
      }
    }
  }
  std::vector<TSegment> copied = segments;
  std::string block(kWriteBlock, '\0');
  for (std::size_t index = 0; index < segments.size(); ++index) {
    const TSegment& segment = segments[index];
    if (segment.Source == FFile) {
      continue;
    }
    const std::uint64_t length = length_of(index);
    copied[index] = {segment.Start, FFile, own};
    for (std::uint64_t done = 0; done < length;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kWriteBlock, length - done));
      errno = 0;
      if (ReadFully(segment.Source, segment.At + done, count, block.data()) != count) {
        return errno != 0 ? SystemErrorText(errno) : kJobFileCut;
      }
      if (!WriteFully(FFile, own, std::string_view(block.data(), count))) {
        return SystemErrorText(errno);
      }
      done += count;
      own += count;
    }
  }
  const std::lock_guard lock(FMutex);
  std::copy(copied.begin(), copied.end(), FSegments.begin());
  return {};
}

std::string TDataStore::Error() const {
  const std::lock_guard lock(FMutex);
  return FError;
}

TDataStore::TExtent TDataStore::Extent() const {
  const std::lock_guard lock(FMutex);
  return ExtentOf(FScan);
}

void TDataStore::Index(std::string_view bytes) {
  const TLineMarks marks{kRunLines, kRunBytes,
                         [this](const TLineScan& scan) {
                           FIndex.push_back({scan.LineFeeds, scan.TailStart, TextEnd(scan), scan.TailDeficit});
                         },
                         [this](std::uint64_t byte, std::uint64_t deficit) {
                           FCheckpoints.push_back({byte, deficit});
                         }};
  ScanLines(bytes, FScan, marks);
}

template <typename TPast>
TDataStore::TLineRun TDataStore::RunBefore(const TExtent& extent, TPast past) const {
  std::unique_lock lock(FMutex);
  // Entries past the extent were made later: a reader does not see them yet.
  const auto valid_end =
      std::upper_bound(FIndex.begin(), FIndex.end(), extent.LineFeeds,
                       [](std::int64_t value, const TIndexEntry& entry) { return value < entry.Line; });
  const auto after =
      std::partition_point(FIndex.begin(), valid_end, [&past](const TIndexEntry& entry) { return !past(entry); });
  const TIndexEntry from = *(after - 1);
  const bool last = after == valid_end;
  const TIndexEntry next = last ? from : *after;
  lock.unlock();
  return RunFrom(from, last ? nullptr : &next, extent);
}

TDataStore::TLineRun TDataStore::RunOfLine(std::int64_t line, const TExtent& extent) const {
  return RunBefore(extent, [line](const TIndexEntry& entry) { return line < entry.Line; });
}

TDataStore::TLineRun TDataStore::RunOfOffset(std::uint64_t offset, const TExtent& extent) const {
  return RunBefore(extent, [offset](const TIndexEntry& entry) { return offset < entry.Text; });
}

// Characters before a place are its byte less its deficit, so the columns of a line's
// checkpoints rise with their bytes.
TDataStore::TColumnStart TDataStore::StartOfColumn(const TLineSpan& line, std::uint64_t column) const {
  const std::uint64_t line_text = line.Byte - line.Deficit;
  const std::uint64_t end = line.Byte + line.Size;
  const auto column_of = [line_text](const TCheckpoint& checkpoint) {
    return checkpoint.Byte - checkpoint.Deficit - line_text;
  };
  const auto by_byte = [](const TCheckpoint& checkpoint, std::uint64_t byte) { return checkpoint.Byte < byte; };
  const std::lock_guard lock(FMutex);
  const auto first =
      std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), line.Byte,
                       [](std::uint64_t byte, const TCheckpoint& checkpoint) { return byte < checkpoint.Byte; });
  const auto last = std::lower_bound(first, FCheckpoints.end(), end, by_byte);
  const auto after =
      std::partition_point(first, last, [&](const TCheckpoint& checkpoint) { return column_of(checkpoint) <= column; });
  TColumnStart start{line.Byte, 0, line.Deficit, end, line.Deficit + (line.Size - std::min(line.Size, line.Length))};
  if (after != last) {
    start.Next = after->Byte;
    start.NextDeficit = after->Deficit;
  }
  if (after != first) {
    start.Byte = (after - 1)->Byte;
    start.Column = column_of(*(after - 1));
    start.Deficit = (after - 1)->Deficit;
  }
  return start;
}

// Every line start between two entries lies less than kRunBytes after the first, so one read
// of that much finds them all; the run's last line may be far longer and is only measured.
TDataStore::TLineRun TDataStore::RunFrom(const TIndexEntry& from, const TIndexEntry* next,
                                         const TExtent& extent) const {
  TLineRun run;
  run.FirstLine = from.Line;
  run.Last = next == nullptr;
  const std::uint64_t bound = next != nullptr ? next->Byte : extent.Bytes;
  std::string buffer(static_cast<std::size_t>(std::min(bound, from.Byte + kRunBytes) - from.Byte), '\0');
  buffer.resize(Read(from.Byte, buffer.size(), buffer.data()));

  std::vector<std::uint64_t> starts{from.Byte};
  for (std::size_t at = 0; const void* found = std::memchr(buffer.data() + at, '\n', buffer.size() - at);) {
    at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data()) + 1;
    if (from.Byte + at < bound) {
      starts.push_back(from.Byte + at);
    }
  }
  // The empty row after a last line feed is no line.
  if (run.Last && starts.back() == extent.Bytes) {
    starts.pop_back();
  }
  const auto byte_at = [&](std::uint64_t at) {
    if (at - from.Byte < buffer.size()) {
      return buffer[static_cast<std::size_t>(at - from.Byte)];
    }
    char byte = '\0';
    Read(at, 1, &byte);
    return byte;
  };
  std::uint64_t text = from.Text;
  std::uint64_t deficit = from.Deficit;
  run.Lines.reserve(starts.size());
  for (std::size_t index = 0; index < starts.size(); ++index) {
    const std::uint64_t start = starts[index];
    const bool tail = run.Last && index + 1 == starts.size() && extent.HasTail() && start == extent.TailStart;
    std::uint64_t size = 0;
    std::uint64_t length = 0;
    if (tail) {
      size = extent.Bytes - start;
      length = extent.TailText;
    } else {
      const std::uint64_t line_feed = index + 1 < starts.size() ? starts[index + 1] - 1 : bound - 1;
      size = line_feed - start;
      if (size > 0 && byte_at(line_feed - 1) == '\r') {
        --size;
      }
      // The run's last line may reach beyond what was read: the next entry tells its length.
      const std::uint64_t in_buffer =
          std::min(size, from.Byte + buffer.size() - std::min(start, from.Byte + buffer.size()));
      if (in_buffer < size && next != nullptr && index + 1 == starts.size()) {
        length = next->Text - text - 2;
      } else {
        length = TextUnits(std::string_view(buffer).substr(static_cast<std::size_t>(start - from.Byte),
                                                           static_cast<std::size_t>(in_buffer)));
      }
    }
    run.Lines.push_back({start, text, length, size, deficit});
    text += length + 2;
    deficit += size - std::min(size, length);
  }
  // A job file emptied or rewritten by someone else reads short or differently: the run still
  // holds the lines the index counts, the lost ones empty.
  const std::int64_t lines = (next != nullptr ? next->Line : extent.Lines()) - from.Line;
  run.Lines.resize(std::min(run.Lines.size(), static_cast<std::size_t>(lines)));
  while (static_cast<std::int64_t>(run.Lines.size()) < lines) {
    run.Lines.push_back({bound, text, 0, 0, deficit});
    text += 2;
  }
  return run;
}

std::size_t TDataStore::Read(std::uint64_t at, std::size_t count, char* out) const {
  std::size_t done = 0;
  while (done < count) {
    TSegment segment{};
    std::uint64_t end = 0;
    {
      const std::lock_guard lock(FMutex);
      const auto after =
          std::upper_bound(FSegments.begin(), FSegments.end(), at + done,
                           [](std::uint64_t value, const TSegment& segment) { return value < segment.Start; });
      if (after == FSegments.begin()) {
        break;
      }
      segment = *(after - 1);
      end = after != FSegments.end() ? after->Start : FScan.Bytes;
    }
    const std::uint64_t from = at + done;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, end - std::min(end, from)));
    const std::size_t read =
        want > 0 ? ReadFully(segment.Source, segment.At + (from - segment.Start), want, out + done) : 0;
    done += read;
    if (read < want || want == 0) {
      break;
    }
  }
  FBytesRead += done;
  return done;
}

void TDataStore::WriteText(const TExtent& extent, const std::function<void(std::string_view)>& write) const {
  std::string block(kWriteBlock, '\0');
  std::string text;
  text.reserve(2 * kWriteBlock);
  bool after_cr = false;
  for (std::uint64_t at = 0; at < extent.Bytes;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kWriteBlock, extent.Bytes - at));
    errno = 0;
    if (Read(at, count, block.data()) != count) {
      throw Exception("Ansicht nicht lesbar: " + (errno != 0 ? SystemErrorText(errno) : std::string(kJobFileCut)));
    }
    text.clear();
    const std::string_view bytes(block.data(), count);
    std::size_t from = 0;
    for (std::size_t line_feed; (line_feed = bytes.find('\n', from)) != std::string_view::npos; from = line_feed + 1) {
      const bool ended_by_cr = line_feed > 0 ? bytes[line_feed - 1] == '\r' : after_cr;
      text.append(bytes.substr(from, line_feed - from));
      text.append(ended_by_cr ? "\n" : "\r\n");
    }
    text.append(bytes.substr(from));
    after_cr = bytes.back() == '\r';
    at += count;
    if (at == extent.Bytes && extent.HasTail()) {
      text.append("\r\n");
    }
    write(text);
  }
}

}  // namespace vantrel
