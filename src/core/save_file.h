// A file the user saves a view into: created or replaced, written through a buffer.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class TSaveFile {
 public:
  // Creates the file or empties an existing one; raises EFCreateError
  // ("Datei <name> kann nicht erstellt werden").
  explicit TSaveFile(const std::string& file_name);
  ~TSaveFile();
  TSaveFile(const TSaveFile&) = delete;
  TSaveFile& operator=(const TSaveFile&) = delete;

  // Raises EWriteError ("Stream-Schreibfehler"); what was written before stays in the file.
  void Write(std::string_view bytes);
  void Close();

 private:
  void Flush();

  int FHandle = -1;
  std::string FBuffer;
};

}  // namespace vantrel
