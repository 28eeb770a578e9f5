// Start-up: the switch table, the defaults of the settings, and the first apply.
#pragma once

#include <string>
#include <vector>

#include "core/host_environment.h"
#include "core/job_server.h"
#include "core/window_port.h"

namespace vantrel {

// The texts the setting fields hold before start-up fills them.
inline constexpr const char* kEdit3DesignText = "127.0.0.1";
inline constexpr const char* kMaskEdit2DesignText = "   9100";
inline constexpr const char* kEdit2DesignText = "ps2pdf";
inline constexpr const char* kEdit1DesignText = "/tmp/";

struct TStartFlags {
  bool FVisibleStart = false;  // /V: start with the window shown
  bool FShowHelp = false;      // /?, /H or /h: show the help at start
};

// TEMP, else TMPDIR, else /tmp.
std::string DefaultTempDirectory(THostEnvironment& host);

// Fills the four setting fields from the arguments (argument 1 first) and their defaults.
TStartFlags ReadCommandLine(const std::vector<std::string>& arguments, WindowPort& window, THostEnvironment& host);

// Clears both views, applies the address fields (letting the apply's errors out, in which
// case the server stays inactive) and activates the server.
void StartServer(TJobServer& server, WindowPort& window);

}  // namespace vantrel
