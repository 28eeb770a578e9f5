// Running the field's tools: an argument vector, no shell, and waiting for the end.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// Runs arguments[0] (found on PATH when it has no slash) with standard input from /dev/null,
// standard output into output_path when one is given (else onto standard error, so that
// nothing of a tool reaches our own output), and standard error shared. Raises
// EConversionError naming the tool when it cannot start or does not end with status 0.
void RunTool(const std::vector<std::string>& arguments, const std::string& output_path = {});

}  // namespace vantrel
