// Running the field's tools: an argument vector, no shell, and waiting for the end.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct TToolRun {
  std::vector<std::string> Arguments{};
  // Where standard output goes; empty: onto standard error, so that nothing of a tool reaches
  // our own output.
  std::string OutputPath{};
  // NAME=value entries that replace or add to our own environment for the tool.
  std::vector<std::string> Environment{};
  // How the tool's own lines that say why it failed begin, when it writes more after them.
  std::string ReasonPrefix{};
};

// Runs Arguments[0] (found on PATH when it has no slash) with standard input from /dev/null and
// standard error passed on to ours. Raises EConversionError naming the tool, and ending with
// the last line it wrote on standard error (the last that starts with ReasonPrefix, if any),
// when it cannot start or does not end with status 0.
void RunTool(const TToolRun& run);

}  // namespace vantrel
