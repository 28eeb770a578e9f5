// Files written beside the PDF: the PDF comes into place only whole, by a rename, so a
// failure never leaves a blank or partial PDF where the last good one was.
#pragma once

#include <string>

namespace vantrel {

// A new, empty file of our own in the directory of a given path; removed again unless kept.
class TScratchFile {
 public:
  // Raises EConversionError when the directory takes no new file.
  explicit TScratchFile(const std::string& beside);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // An absolute name without '%' of its own and not starting with '-'.
  const std::string& Path() const { return FPath; }
  // Checks that the file holds a PDF, gives it the permissions a new file gets under the
  // umask, and renames it to target. Raises EConversionError otherwise, keeping target as it was.
  void CommitPdf(const std::string& target);

 private:
  std::string FPath;
  bool FKept = false;
};

// The path made absolute against the working directory, so that no tool reads it as an option.
std::string AbsolutePath(const std::string& path);

}  // namespace vantrel
