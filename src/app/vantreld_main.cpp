// vantreld: the print job server without a window; the status log goes to standard output.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/console_window.h"
#include "app/ipp_start.h"
#include "app/shutdown_signals.h"
#include "core/errors.h"
#include "core/help_text.h"
#include "core/host_environment.h"
#include "core/job_server.h"
#include "core/posix_process_launcher.h"
#include "core/process_limits.h"
#include "core/start_up.h"
#include "dnssd/raw_port_announcer.h"

namespace {

// Exit statuses: a binding that cannot work as given is a configuration error; one that may
// work later, once the address is up or the port free, asks to be tried again.
constexpr int kConfigurationError = 2;
constexpr int kTryAgainLater = 75;  // EX_TEMPFAIL

constexpr std::chrono::seconds kConverterGrace{30};

// A port below 1024 refused for want of the privilege stays refused however often the
// service restarts: a configuration error, like a port outside the range.
int BindingExitStatus(const vantrel::EIdActivationError& error) {
  switch (error.LastError) {
    case EINVAL:
    case EACCES:
    case EPERM:
      return kConfigurationError;
    default:
      return kTryAgainLater;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace vantrel;

  IgnoreWriteSignals();
  BlockShutdownSignals();
  RaiseDescriptorLimit();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  TConsoleWindow window(stdout);
  TSettings settings;
  TPosixHostEnvironment host;
  const TStartFlags flags = ReadCommandLine(arguments, settings, host, TPortSwitch::Number);
  if (flags.FShowHelp) {
    for (const std::string& line : HelpText()) {
      std::printf("%s\n", line.c_str());
    }
    return 0;
  }
  if (!flags.FSwitchErrors.empty()) {
    for (const ESwitchError& error : flags.FSwitchErrors) {
      std::fprintf(stderr, "%s %s\n", error.Switch.c_str(), error.Reason.c_str());
    }
    return kConfigurationError;
  }

  // Made once the first binding block is out; declared before the server, which tells it
  // where it listens until the server's end.
  std::optional<TRawPortAnnouncer> announcer;
  TJobServer server(window, settings, std::make_unique<TPosixProcessLauncher>());
  try {
    StartServer(server, window, TBindingFailure::Raise);
  } catch (const EIdActivationError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return BindingExitStatus(error);
  }

  // A service announces its raw port always, as a network printer does (the desktop program
  // on request, /A).
  announcer.emplace([&window](std::vector<std::string> lines) { window.AddStatusLines(lines); });
  server.SetListeningEvents([&announcer](const std::string& address, int port) { announcer->Announce(address, port); },
                            [&announcer] { announcer->Withdraw(); });

  // Declared after the server, so it ends first and hands it no job after that.
  TIppPrinter ipp_printer(server.Door(), [&window](std::vector<std::string> lines) { window.AddStatusLines(lines); });
  try {
    StartIppPrinterOrRaise(ipp_printer, settings);
  } catch (const EIdActivationError& error) {
    std::fprintf(stderr, "/E: %s\n", error.what());
    return BindingExitStatus(error);
  } catch (const Exception& error) {
    std::fprintf(stderr, "/E: %s\n", error.what());
    return kConfigurationError;
  }

  WaitForShutdownSignal();
  ipp_printer.Stop();
  // Open jobs are cut here and named; converters of whole jobs get the grace to run, those
  // still queued to start within it. The service's stop timeout leaves room above it.
  server.Deactivate(kConverterGrace);
  return 0;
}
