// Job file naming and writing.
#include "core/job_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "core/line_ends.h"

namespace vantrel {

namespace {

// Below this much room the buffer is written out before more lines are converted into it.
constexpr std::size_t kMinimumPiece = 4096;

[[noreturn]] void RaiseInOutError(int error_number) {
  throw EInOutError("E/A-Fehler " + std::to_string(error_number) + ": " + std::strerror(error_number));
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
  const int descriptor = access == TFileAccess::OwnerOnly
                             ? ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)
                             : ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    RaiseInOutError(errno);
  }
  FDescriptor = descriptor;
  FFill = 0;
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

}  // namespace vantrel
