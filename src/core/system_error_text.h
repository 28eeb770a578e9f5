// The reason the program writes for a system error number, in the program's language.
#pragma once

#include <string>

namespace vantrel {

// German for the error numbers that binding, job files, saving, converters and connections
// meet; the system's own text for any other, so that no reason is ever lost.
std::string SystemErrorText(int error_number);

}  // namespace vantrel
