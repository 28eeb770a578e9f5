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

// How the /P: value reaches the Port setting.
enum class TPortSwitch {
  // As the window's masked field takes it: its last seven characters, converted by the apply.
  FieldText,
  // A port from 0 to 65535, else a rejected switch: without a field nothing cuts the text, and
  // a service must not listen elsewhere than its configuration says.
  Number,
};

// TEMP, else TMPDIR, else /tmp.
std::string DefaultTempDirectory(THostEnvironment& host);

// Fills the settings from the arguments (argument 1 first) and their defaults. A value of
// /K:, /Z: or /E: that is no whole number from 1 on (for /E: up to 65535), or with
// TPortSwitch::Number a /P: value that is no port, is rejected: its setting keeps its default,
// and the error is in the flags, while every other switch still takes effect.
TStartFlags ReadCommandLine(const std::vector<std::string>& arguments, TSettings& settings, THostEnvironment& host,
                            TPortSwitch port_switch);

// Clears both views, applies the address settings (letting the apply's errors out, in which
// case the server stays inactive) and activates the server.
void StartServer(TJobServer& server, WindowPort& window, TBindingFailure failure);

}  // namespace vantrel
