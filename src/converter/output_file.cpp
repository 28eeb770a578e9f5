// Scratch files and the PDF's rename into place.
#include "converter/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "converter/conversion_error.h"
#include "converter/end_signals.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// "a.pdf" gives ".", "/a.pdf" gives "/", "/x/a.pdf" gives "/x".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

mode_t CurrentUmask() {
  // umask can only be read by setting it, so the mask is 0 until the next call restores it; no
  // other thread should create files meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') {
    return path;
  }
  std::vector<char> directory(4096);
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) {
      throw EConversionError("Arbeitsverzeichnis: " + SystemErrorText(errno));
    }
    directory.resize(directory.size() * 2);
  }
  return std::string(directory.data()) + "/" + path;
}

// The absolute path keeps the clean-up right after a change of directory, and lying beside the
// target lets CommitPdf rename within one directory.
TScratchFile::TScratchFile(const std::string& beside) {
  std::string name = DirectoryOf(AbsolutePath(beside)) + "/.vantrel-convert-XXXXXX";
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) {
    throw EConversionError("Keine Arbeitsdatei in " + DirectoryOf(beside) + ": " + SystemErrorText(errno));
  }
  ::close(descriptor);
  FPath = name;
  // A constructor that throws gets no destructor call, so the file must be removed here.
  try {
    RegisterScratch(FPath);
  } catch (const EConversionError&) {
    ::unlink(FPath.c_str());
    throw;
  }
}

TScratchFile::~TScratchFile() {
  if (!FKept) {
    UnregisterScratch(FPath);
    ::unlink(FPath.c_str());
  }
}

// When the check fails, FKept is still false and the destructor removes the file.
void TScratchFile::CommitPdf(const std::string& target) {
  const int descriptor = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
  char magic[5] = {};
  // A file shorter than five bytes fails the read's length test.
  const bool pdf = descriptor >= 0 && ::read(descriptor, magic, sizeof magic) == sizeof magic &&
                   std::memcmp(magic, "%PDF-", sizeof magic) == 0;
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  if (!pdf) {
    throw EConversionError("kein PDF entstanden");
  }
  ::chmod(FPath.c_str(), 0666 & ~CurrentUmask());
  // Before the rename: a signal's clean-up must never remove the new PDF.
  UnregisterScratch(FPath);
  if (::rename(FPath.c_str(), target.c_str()) != 0) {
    // Saved first because unlink may overwrite errno.
    const int error_number = errno;
    ::unlink(FPath.c_str());
    // Already unregistered and unlinked, so the destructor has nothing left to do.
    FKept = true;
    throw EConversionError(target + ": " + SystemErrorText(error_number));
  }
  FKept = true;
}

}  // namespace vantrel
