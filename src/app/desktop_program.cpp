// Start-up and shutdown of the desktop program.
#include "app/desktop_program.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ipp_start.h"
#include "core/host_environment.h"
#include "core/posix_process_launcher.h"
#include "core/process_limits.h"
#include "dnssd/raw_port_announcer.h"
#include "gui/error_display.h"
#include "gui/fonts.h"
#include "gui/form_help.h"
#include "gui/frm_server.h"
#include "gui/pictures.h"
#include "gui/sys_tray_icon.h"
#include "gui/translations.h"

namespace vantrel {

int RunDesktopProgram(int argc, char* argv[], const std::function<void(TfrmServer&)>& started) {
  IgnoreWriteSignals();
  RaiseDescriptorLimit();
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  QApplication application(argc, argv);
  // The title of message boxes; not a display name, which would be added to every caption.
  QApplication::setApplicationName("Vantrel");
  InstallGermanTranslations();
  SubstituteFonts();
  QApplication::setWindowIcon(MainIcon());
  // Closing the main window quits even while the help window is open.
  QApplication::setQuitOnLastWindowClosed(false);

  TfrmServer frmServer(std::make_unique<TPosixProcessLauncher>());
  TPosixHostEnvironment host;
  // An error at start is kept and shown once the window is up and the application's loop
  // runs. Shown at once, its box would run a loop of its own that quitting cannot end, with no
  // window behind it, and the start timer would take it into the tray. A program that starts
  // with its server off comes up open, whatever the tray and /V, so the error is seen.
  std::optional<QString> start_error;
  // Off unless /E: names a port; it ends before the window's server.
  TIppPrinter ipp_printer(frmServer.Server().Door(),
                          [&frmServer](std::vector<std::string> lines) { frmServer.AddStatusLines(lines); });
  try {
    frmServer.FormCreate(arguments, host);
  } catch (const std::exception& error) {
    start_error = ErrorBoxText(error);
  }
  // A bad switch leaves the others in effect, the IPP port among them. Its own binding
  // failure has its block in the status log; the box shows the first error.
  try {
    StartIppPrinterOrRaise(ipp_printer, frmServer.Settings());
  } catch (const std::exception& error) {
    if (!start_error) {
      start_error = ErrorBoxText(error);
    }
  }
  if (start_error) {
    frmServer.SysTrayIcon1->SetStartMinimized(false);
  }
  // The raw port is announced only on request (/A): on a laptop in a strange network a
  // print port should not offer itself unasked. With the IPP printer, which PAPPL announces,
  // the announcer is there still, to say in the log when there is no Avahi daemon. Declared
  // after the window, it goes first: the window's server has stopped by then (Shutdown).
  std::optional<TRawPortAnnouncer> announcer;
  const TJobOptions options = frmServer.Settings().Options();
  if (options.AnnounceRawPort || ipp_printer.Active()) {
    announcer.emplace([&frmServer](std::vector<std::string> lines) { frmServer.AddStatusLines(lines); });
  }
  if (options.AnnounceRawPort) {
    frmServer.Server().SetListeningEvents(
        [&announcer](const std::string& address, int port) { announcer->Announce(address, port); },
        [&announcer] { announcer->Withdraw(); });
  }
  TFormHelp FormHelp;
  frmServer.FormHelp = &FormHelp;
  // The tray icon's start timer then takes the program into the tray unless /V was given or
  // the start failed.
  frmServer.show();
  if (start_error) {
    QTimer::singleShot(0, &frmServer, [&frmServer, text = *start_error] { ShowErrorBox(text, &frmServer); });
  }
  if (started) {
    started(frmServer);
  }

  // Quit may have been chosen while the help window shown at start ran the message loop.
  const int result = frmServer.QuitRequested() ? 0 : QApplication::exec();
  ipp_printer.Stop();
  frmServer.Shutdown();
  return result;
}

}  // namespace vantrel
