// Job file naming and writing.
#include "core/job_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace vantrel {

namespace {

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

void TJobFile::Open(const std::string& name) {
  const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    RaiseInOutError(errno);
  }
  FDescriptor = descriptor;
  FFill = 0;
}

void TJobFile::Write(std::string_view bytes) {
  if (FFill + bytes.size() <= BufferSize) {
    if (!FBuffer) {
      FBuffer = std::make_unique<char[]>(BufferSize);
    }
    std::memcpy(FBuffer.get() + FFill, bytes.data(), bytes.size());
    FFill += bytes.size();
    return;
  }
  if (const int error_number = Flush()) {
    RaiseInOutError(error_number);
  }
  if (bytes.size() >= BufferSize) {
    if (const int error_number = WriteOut(bytes.data(), bytes.size())) {
      RaiseInOutError(error_number);
    }
  } else {
    Write(bytes);
  }
}

int TJobFile::Flush() {
  const std::size_t fill = FFill;
  FFill = 0;
  return WriteOut(FBuffer.get(), fill);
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
  int error_number = Flush();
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
