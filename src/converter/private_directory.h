// A folder only one tool run works in.
#pragma once

#include <string>

namespace vantrel {

// A new, empty folder (0700) under $TMPDIR (else /tmp), emptied and removed again with all it
// holds; also when a signal ends the converter while it exists.
class TPrivateDirectory {
 public:
  // Raises EConversionError when no folder can be made.
  TPrivateDirectory();
  // Removes it, if Remove has not.
  ~TPrivateDirectory();
  TPrivateDirectory(const TPrivateDirectory&) = delete;
  TPrivateDirectory& operator=(const TPrivateDirectory&) = delete;

  const std::string& Path() const { return FPath; }
  // Raises EConversionError when something in it cannot be removed.
  void Remove();

 private:
  std::string FPath;
};

}  // namespace vantrel
