// Saving a view to a file.
#include "core/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"

namespace vantrel {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

[[noreturn]] void RaiseWriteError() { throw EWriteError("Stream-Schreibfehler"); }

}  // namespace

TSaveFile::TSaveFile(const std::string& file_name) {
  FHandle = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FHandle < 0) {
    throw EFCreateError("Datei " + file_name + " kann nicht erstellt werden");
  }
  FBuffer.reserve(kBufferSize);
}

TSaveFile::~TSaveFile() {
  if (FHandle >= 0) {
    ::close(FHandle);
  }
}

void TSaveFile::Write(std::string_view bytes) {
  if (FBuffer.size() + bytes.size() > kBufferSize) {
    Flush();
  }
  if (bytes.size() >= kBufferSize) {
    FBuffer.assign(bytes);
    Flush();
    return;
  }
  FBuffer.append(bytes);
}

void TSaveFile::Close() {
  Flush();
  const int handle = FHandle;
  FHandle = -1;
  if (::close(handle) != 0) {
    RaiseWriteError();
  }
}

void TSaveFile::Flush() {
  std::string_view rest(FBuffer);
  while (!rest.empty()) {
    const ssize_t written = ::write(FHandle, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      FBuffer.clear();
      RaiseWriteError();
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  FBuffer.clear();
}

}  // namespace vantrel
