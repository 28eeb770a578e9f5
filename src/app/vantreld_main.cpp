// vantreld: the print job server without a window; the status log goes to standard output.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/console_window.h"
#include "core/errors.h"
#include "core/help_text.h"
#include "core/host_environment.h"
#include "core/job_server.h"
#include "core/posix_process_launcher.h"
#include "core/process_limits.h"
#include "core/start_up.h"

int main(int argc, char* argv[]) {
  using namespace vantrel;

  IgnoreWriteSignals();
  // Blocked before any thread starts, so only the wait below receives them.
  sigset_t shutdown_signals;
  sigemptyset(&shutdown_signals);
  sigaddset(&shutdown_signals, SIGINT);
  sigaddset(&shutdown_signals, SIGTERM);
  // A closed terminal ends the server in order too, not by the default action.
  sigaddset(&shutdown_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &shutdown_signals, nullptr);
  RaiseDescriptorLimit();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  TConsoleWindow window(stdout);
  TSettings settings;
  TPosixHostEnvironment host;
  TStartFlags flags;
  try {
    flags = ReadCommandLine(arguments, settings, host);
  } catch (const Exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  if (flags.FShowHelp) {
    for (const std::string& line : HelpText()) {
      std::printf("%s\n", line.c_str());
    }
    return 0;
  }

  TJobServer server(window, settings, std::make_unique<TPosixProcessLauncher>());
  try {
    StartServer(server, window);
  } catch (const Exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }

  int received = 0;
  while (sigwait(&shutdown_signals, &received) != 0) {
  }
  // Open jobs end here: their files are closed and their converters queued; those that
  // cannot start at once are named in the log.
  server.Deactivate();
  return 0;
}
