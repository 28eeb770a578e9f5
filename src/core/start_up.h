// Start-up: the switch table, the defaults of the settings, and the first apply.
#pragma once

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/host_environment.h"
#include "core/job_server.h"
#include "core/settings.h"
#include "core/window_port.h"

namespace vantrel {

struct TStartFlags {
  bool FVisibleStart = false;  // /V: start with the window shown
  bool FShowHelp = false;      // /?, /H or /h: show the help at start
  // Switch values that were rejected, in the order of the switch table.
  std::vector<ESwitchError> FSwitchErrors;
};

// TEMP, else TMPDIR, else /tmp.
std::string DefaultTempDirectory(THostEnvironment& host);

// Fills the settings from the arguments (argument 1 first) and their defaults. A value of
// /K: or /Z: that is no whole number from 1 on is rejected: its option keeps its default, and
// the error is in the flags, while every other switch still takes effect.
TStartFlags ReadCommandLine(const std::vector<std::string>& arguments, TSettings& settings, THostEnvironment& host);

// Clears both views, applies the address settings (letting the apply's errors out, in which
// case the server stays inactive) and activates the server.
void StartServer(TJobServer& server, WindowPort& window, TBindingFailure failure);

}  // namespace vantrel
