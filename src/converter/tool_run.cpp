// Tools started with posix_spawn.
#include "converter/tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "converter/conversion_error.h"
#include "converter/end_signals.h"
#include "core/system_error_text.h"

extern char** environ;

namespace vantrel {

void RunTool(const std::vector<std::string>& arguments, const std::string& output_path) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output_path.empty()) {
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_TRUNC, 0);
  }
  // The tool starts with no signal blocked and the end signals at their defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&signals, signal_number);
  }
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error_number = 0;
  {
    const TToolStart start;
    error_number = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (error_number == 0) {
      SetRunningTool(pid);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error_number != 0) {
    throw EConversionError(arguments[0] + " nicht gestartet: " + SystemErrorText(error_number));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      SetRunningTool(0);
      throw EConversionError(arguments[0] + ": " + SystemErrorText(errno));
    }
  }
  SetRunningTool(0);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    throw EConversionError(arguments[0] + " beendet mit Status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    throw EConversionError(arguments[0] + " beendet durch Signal " + std::to_string(WTERMSIG(status)));
  }
}

}  // namespace vantrel
