// Saving a view to a file: the job file's buffered writer, with the save's own error texts.
#include "core/save_file.h"

#include "core/errors.h"

namespace vantrel {

TSaveFile::TSaveFile(const std::string& file_name) {
  try {
    FFile.Open(file_name, TFileAccess::Usual);
  } catch (const EInOutError& error) {
    throw EFCreateError("Datei " + file_name + " kann nicht erstellt werden: " + error.Reason);
  }
}

void TSaveFile::Write(std::string_view bytes) {
  try {
    FFile.Write(bytes);
  } catch (const EInOutError& error) {
    throw EWriteError("Stream-Schreibfehler: " + error.Reason);
  }
}

void TSaveFile::Close() {
  try {
    FFile.Close();
  } catch (const EInOutError& error) {
    throw EWriteError("Stream-Schreibfehler: " + error.Reason);
  }
}

}  // namespace vantrel
