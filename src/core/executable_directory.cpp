// The running executable's directory, from /proc on Linux.
#include "core/executable_directory.h"

#include <filesystem>
#include <system_error>

namespace vantrel {

std::string ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : executable.parent_path().string();
}

}  // namespace vantrel
