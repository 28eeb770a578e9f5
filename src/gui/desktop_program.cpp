// Start-up and shutdown of the desktop program.
#include "gui/desktop_program.h"

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "core/host_environment.h"
#include "core/posix_process_launcher.h"
#include "core/process_limits.h"
#include "gui/error_display.h"
#include "gui/fonts.h"
#include "gui/form_help.h"
#include "gui/frm_server.h"
#include "gui/pictures.h"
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
  RunHandler([&] { frmServer.FormCreate(arguments, host); });
  TFormHelp FormHelp;
  frmServer.FormHelp = &FormHelp;
  // The tray icon's start timer then takes the program into the tray unless /V was given.
  frmServer.show();
  if (started) {
    started(frmServer);
  }

  // Quit may have been chosen while the help window shown at start ran the message loop.
  const int result = frmServer.QuitRequested() ? 0 : QApplication::exec();
  frmServer.Shutdown();
  return result;
}

}  // namespace vantrel
