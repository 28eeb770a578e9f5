// The desktop program from start to end: the main window, then the help window, then the
// message loop; on the way down the server stops while both windows still exist.
#pragma once

#include <functional>

namespace vantrel {

class TfrmServer;

// Runs until the user quits; started, when given, runs once the main window is up, just
// before the message loop.
int RunDesktopProgram(int argc, char* argv[], const std::function<void(TfrmServer&)>& started = {});

}  // namespace vantrel
