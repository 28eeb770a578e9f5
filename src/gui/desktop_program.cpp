// Start-up and shutdown of the desktop program.
#include "gui/desktop_program.h"

#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "core/host_environment.h"
#include "core/posix_process_launcher.h"
#include "gui/error_display.h"
#include "gui/form_help.h"
#include "gui/frm_server.h"
#include "gui/pictures.h"

namespace vantrel {

namespace {

// Every idle connection holds a socket, every open job a file as well.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int RunDesktopProgram(int argc, char* argv[], const std::function<void(TfrmServer&)>& started) {
  // A job file over the file size limit must fail as a write error, not end the program.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  QApplication application(argc, argv);
  // The title of message boxes; not a display name, which would be added to every caption.
  QApplication::setApplicationName("Vantrel");
  QApplication::setWindowIcon(MainIcon());
  // Closing the main window quits even while the help window is open.
  QApplication::setQuitOnLastWindowClosed(false);

  TfrmServer frmServer(std::make_unique<TPosixProcessLauncher>());
  TPosixHostEnvironment host;
  RunHandler([&] { frmServer.FormCreate(arguments, host); });
  TFormHelp FormHelp;
  frmServer.FormHelp = &FormHelp;
  // TODO(#4): the tray takes the start from here: into the tray unless /V was given.
  frmServer.show();
  if (started) {
    started(frmServer);
  }

  const int result = QApplication::exec();
  frmServer.Shutdown();
  return result;
}

}  // namespace vantrel
