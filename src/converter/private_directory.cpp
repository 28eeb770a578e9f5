// Private folders for tools that write temporary files.
#include "converter/private_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "converter/conversion_error.h"
#include "converter/end_signals.h"
#include "core/system_error_text.h"

namespace vantrel {

// Makes a uniquely named folder and registers it through SetToolDirectory until it has been
// deleted. FPath is non-empty just while the object owns the folder, so after Remove the
// destructor does nothing.
TPrivateDirectory::TPrivateDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/vantrel-convert-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    throw EConversionError("Kein Arbeitsordner in " + name.substr(0, name.rfind('/')) + ": " + SystemErrorText(errno));
  }
  // A constructor that throws gets no destructor call, so the folder has to go here.
  try {
    SetToolDirectory(name);
  } catch (const EConversionError&) {
    ::rmdir(name.c_str());
    throw;
  }
  FPath = name;
}

TPrivateDirectory::~TPrivateDirectory() {
  if (!FPath.empty()) {
    // Only on the way out of a failure that is being reported already.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
    SetToolDirectory({});
  }
}

void TPrivateDirectory::Remove() {
  std::error_code error;
  std::filesystem::remove_all(FPath, error);
  SetToolDirectory({});
  // FPath is cleared before the throw, so that the destructor does not try again; the copy serves
  // the message.
  const std::string path = FPath;
  FPath.clear();
  if (error) {
    throw EConversionError("Arbeitsordner " + path + " nicht entfernt: " + error.message());
  }
}

}  // namespace vantrel
