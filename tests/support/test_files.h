// Files as tests see them.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::testing {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace vantrel::testing
