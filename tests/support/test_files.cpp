// Files as tests see them.
#include "test_files.h"

#include <fstream>
#include <sstream>

namespace vantrel::testing {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace vantrel::testing
