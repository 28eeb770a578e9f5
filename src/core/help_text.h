// The summary of the command-line switches, as the help shows it.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

const std::vector<std::string>& HelpText();

}  // namespace vantrel
