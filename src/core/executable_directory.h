// Where the running program's file lies, so that its companion programs are found beside it:
// in the build's bin/ as well as where it is installed.
#pragma once

#include <string>

namespace vantrel {

// The directory of the running executable without a trailing '/'; empty when it cannot be told.
std::string ExecutableDirectory();

}  // namespace vantrel
