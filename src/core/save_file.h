// A file the user saves a view into: created or replaced like the user's other files, with
// the errors the save reports.
#pragma once

#include <string>
#include <string_view>

#include "core/job_file.h"

namespace vantrel {

class TSaveFile {
 public:
  // Creates the file or empties an existing one; raises EFCreateError
  // ("Datei <name> kann nicht erstellt werden: <Grund>").
  explicit TSaveFile(const std::string& file_name);

  // Both raise EWriteError ("Stream-Schreibfehler: <Grund>"); what was written before stays in
  // the file.
  void Write(std::string_view bytes);
  void Close();

 private:
  TJobFile FFile;
};

}  // namespace vantrel
