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
#include <system_error>
#include <thread>

namespace vantrel {

namespace {

// An index entry at least every this many lines, and at the first line start this many bytes
// after the last entry: a look-up reads at most this much of the file.
constexpr std::int64_t kRunLines = 64;
constexpr std::uint64_t kRunBytes = std::uint64_t{64} << 10;
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::uint64_t kCloseAside = std::uint64_t{16} << 20;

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

}  // namespace

TDataStore::TDataStore() : TDataStore(DefaultFolders()) {}

TDataStore::TDataStore(const std::vector<std::string>& folders) { Open(folders); }

// The kernel frees a file's pages as its last descriptor closes: for a large job tens of
// milliseconds, which the thread that lets the store go (often the GUI thread) does not wait.
TDataStore::~TDataStore() {
  if (FFile < 0) {
    return;
  }
  if (FExtent.Bytes < kCloseAside) {
    ::close(FFile);
  } else {
    std::thread([file = FFile] { ::close(file); }).detach();
  }
}

// A folder in memory (tmpfs) would put the job back into memory, only elsewhere.
void TDataStore::Open(const std::vector<std::string>& folders) {
  FError = "kein Ordner";
  for (const std::string& folder : folders) {
    ::mkdir(folder.c_str(), 0700);
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) != 0) {
      FError = folder + ": " + std::strerror(errno);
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
    FError = folder + ": " + std::strerror(errno);
  }
}

bool TDataStore::Append(std::string_view bytes) {
  if (bytes.empty()) {
    return true;
  }
  const std::lock_guard lock(FMutex);
  if (FFailed) {
    return true;
  }
  std::size_t written = 0;
  while (FFile >= 0 && written < bytes.size()) {
    const ssize_t count =
        ::pwrite(FFile, bytes.data() + written, bytes.size() - written, static_cast<off_t>(FExtent.Bytes + written));
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      FError = std::strerror(count < 0 ? errno : ENOSPC);
      break;
    }
  }
  if (written < bytes.size()) {
    // The part of the block that did reach the file stays beyond the extent: the view ends
    // with the last whole block.
    FFailed = true;
    return false;
  }
  Index(bytes);
  return true;
}

void TDataStore::Index(std::string_view bytes) {
  const std::uint64_t base = FExtent.Bytes;
  std::size_t at = 0;
  while (const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at)) {
    const auto line_feed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const std::uint64_t line_feed_byte = base + line_feed;
    const bool carriage_return =
        line_feed_byte > FExtent.TailStart && (line_feed > 0 ? bytes[line_feed - 1] == '\r' : FLastWasCr);
    const std::uint64_t length = line_feed_byte - FExtent.TailStart - (carriage_return ? 1 : 0);
    FExtent.TextEnd += length + 2;
    FExtent.Longest = std::max(FExtent.Longest, length);
    ++FExtent.LineFeeds;
    FExtent.TailStart = line_feed_byte + 1;
    if (FExtent.LineFeeds % kRunLines == 0 || FExtent.TailStart - FIndex.back().Byte >= kRunBytes) {
      FIndex.push_back({FExtent.LineFeeds, FExtent.TailStart, FExtent.TextEnd});
    }
    at = line_feed + 1;
  }
  FExtent.Bytes += bytes.size();
  FLastWasCr = bytes.back() == '\r';
  FExtent.Longest = std::max(FExtent.Longest, FExtent.Bytes - FExtent.TailStart);
}

std::string TDataStore::Error() const {
  const std::lock_guard lock(FMutex);
  return FError;
}

TDataStore::TExtent TDataStore::Extent() const {
  const std::lock_guard lock(FMutex);
  return FExtent;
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
  run.Lines.reserve(starts.size());
  for (std::size_t index = 0; index < starts.size(); ++index) {
    const std::uint64_t start = starts[index];
    const bool tail = run.Last && index + 1 == starts.size() && extent.HasTail() && start == extent.TailStart;
    std::uint64_t length = 0;
    if (tail) {
      length = extent.Bytes - start;
    } else {
      const std::uint64_t line_feed = index + 1 < starts.size() ? starts[index + 1] - 1 : bound - 1;
      length = line_feed - start;
      if (length > 0 && byte_at(line_feed - 1) == '\r') {
        --length;
      }
    }
    run.Lines.push_back({start, text, length});
    text += length + 2;
  }
  return run;
}

std::size_t TDataStore::Read(std::uint64_t at, std::size_t count, char* out) const {
  std::size_t done = 0;
  while (FFile >= 0 && done < count) {
    const ssize_t read = ::pread(FFile, out + done, count - done, static_cast<off_t>(at + done));
    if (read > 0) {
      done += static_cast<std::size_t>(read);
    } else if (read < 0 && errno == EINTR) {
      continue;
    } else {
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
    if (Read(at, count, block.data()) != count) {
      throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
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
