// Job file naming and writing.
#include "core/job_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "core/line_ends.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// Below this much room the buffer is written out before more lines are converted into it.
constexpr std::size_t kMinimumPiece = 4096;

constexpr const char* kNotRegular = "keine reguläre Datei";

[[noreturn]] void RaiseInOutError(int error_number) {
  const std::string reason = SystemErrorText(error_number);
  throw EInOutError("E/A-Fehler " + std::to_string(error_number) + ": " + reason, reason);
}

[[noreturn]] void AbandonWithError(int descriptor, int error_number) {
  ::close(descriptor);
  RaiseInOutError(error_number);
}

[[noreturn]] void AbandonWithRefusal(int descriptor, const char* reason) {
  ::close(descriptor);
  throw EInOutError(reason);
}

// The job file may sit in a directory others can write to, such as /tmp. Only this user's
// own plain file is taken, and only then emptied: another user's file would let its owner
// read every job, a hard link would overwrite the file it shares, and a FIFO would hold
// the job's writes until some reader comes.
int OpenOwnerOnly(const std::string& name) {
  // A terminal at the name must not become the program's controlling one before it is refused.
  // Readable too: the window reads the job's bytes back from the file rather than copy them.
  const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    // Some that are no regular file fail here rather than at the checks below: a socket
    // (ENXIO), a directory (EISDIR). A FIFO opens, as both of its ends, and is refused below.
    if (errno == ENXIO || errno == EISDIR) {
      throw EInOutError(kNotRegular);
    }
    RaiseInOutError(errno);
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    AbandonWithError(descriptor, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    AbandonWithRefusal(descriptor, kNotRegular);
  }
  if (status.st_uid != ::geteuid()) {
    AbandonWithRefusal(descriptor, "gehört einem anderen Benutzer");
  }
  if (status.st_nlink != 1) {
    AbandonWithRefusal(descriptor, "hat weitere Verweise (harter Link)");
  }
  // Non-blocking was for the open only: where a file system honours it on a plain file
  // (a mandatory lock), a write would fail with EAGAIN instead of waiting.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    AbandonWithError(descriptor, errno);
  }
  // Only a file that holds something is truncated: ext4 takes truncating to zero as the start
  // of a replace and writes the data out at close, which costs a new file a third of its speed.
  if (status.st_size != 0 && ::ftruncate(descriptor, 0) != 0) {
    AbandonWithError(descriptor, errno);
  }
  if ((status.st_mode & 07777) != 0600 && ::fchmod(descriptor, 0600) != 0) {
    AbandonWithError(descriptor, errno);
  }
  return descriptor;
}

}  // namespace

std::string JobFileName(std::string_view temp_directory, std::string_view peer_address, int local_port,
                        char delimiter) {
  std::string name(temp_directory);
  if (name.empty() || name.back() != delimiter) {
    name += delimiter;
  }
  name += 'I';
  name += peer_address;
  name += 'P';
  name += std::to_string(local_port);
  name += ".PS";
  return name;
}

TJobFile::~TJobFile() {
  if (FDescriptor >= 0) {
    ::close(FDescriptor);
  }
}

void TJobFile::Open(const std::string& name, TFileAccess access) {
  if (access == TFileAccess::OwnerOnly) {
    FDescriptor = OpenOwnerOnly(name);
  } else {
    FDescriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FDescriptor < 0) {
      RaiseInOutError(errno);
    }
  }
  FFill = 0;
  FWritten = 0;
}

void TJobFile::Write(std::string_view bytes) {
  if (FFill + bytes.size() > BufferSize) {
    WriteAll(FBuffer.get(), std::exchange(FFill, 0));
  }
  // A large run of bytes goes straight to the file rather than through the buffer.
  if (FFill == 0 && bytes.size() >= BufferSize / 4) {
    WriteAll(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(Buffer() + FFill, bytes.data(), bytes.size());
  FFill += bytes.size();
}

void TJobFile::WriteLines(std::string_view lines) {
  // Lines that end with carriage return and line feed already go out as they came.
  std::size_t done = FindBareLineFeed(lines, '\0');
  if (done == std::string_view::npos) {
    Write(lines);
    return;
  }
  Write(lines.substr(0, done));
  while (done < lines.size()) {
    if (BufferSize - FFill < 2 * kMinimumPiece + CrLfSlack) {
      WriteAll(FBuffer.get(), std::exchange(FFill, 0));
    }
    // Each piece fits the buffer even if it is all line feeds.
    const std::size_t piece = std::min(lines.size() - done, (BufferSize - FFill - CrLfSlack) / 2);
    FFill += CopyWithCrLf(lines.substr(done, piece), done > 0 ? lines[done - 1] : '\0', Buffer() + FFill);
    done += piece;
  }
}

char* TJobFile::Buffer() {
  // Taken at the first write, so a job that sends nothing costs no buffer.
  if (!FBuffer) {
    FBuffer = std::make_unique_for_overwrite<char[]>(BufferSize);
  }
  return FBuffer.get();
}

void TJobFile::WriteAll(const char* data, std::size_t size) {
  if (const int error_number = WriteOut(data, size)) {
    RaiseInOutError(error_number);
  }
}

int TJobFile::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(FDescriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    FWritten += static_cast<std::uint64_t>(written);
  }
  return 0;
}

void TJobFile::Close() {
  if (FDescriptor < 0) {
    return;
  }
  int error_number = WriteOut(FBuffer.get(), std::exchange(FFill, 0));
  if (::close(FDescriptor) != 0 && error_number == 0) {
    error_number = errno;
  }
  FDescriptor = -1;
  FBuffer.reset();
  if (error_number != 0) {
    RaiseInOutError(error_number);
  }
}

void TJobFile::Abandon() {
  if (FDescriptor >= 0) {
    ::close(FDescriptor);
    FDescriptor = -1;
  }
  FFill = 0;
  FBuffer.reset();
}

}  // namespace vantrel
