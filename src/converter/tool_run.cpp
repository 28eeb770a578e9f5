// Tools started with posix_spawn.
#include "converter/tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "converter/conversion_error.h"
#include "converter/end_signals.h"
#include "core/system_error_text.h"

// Starts a tool as a child process, follows its standard error through a pipe and turns a failed
// start or a bad ending into an EConversionError. RunTool builds the environment and the pointer
// arrays, spawns the tool, lets PassOnErrors copy the pipe to our standard error while it picks
// out a reason, and then waits for the end. The order counts: our write end is closed before
// reading starts, and the pipe is read out before waitpid.
extern char** environ;

namespace vantrel {

namespace {

constexpr std::size_t kReasonLength = 200;

std::vector<std::string> ToolEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view current(*entry);
    bool replaced = false;
    for (const std::string& change : changes) {
      const std::size_t equals = change.find('=');
      // Both sides are compared up to and including "=", so a change to PATH= replaces PATH=/bin
      // but leaves PATHEXT=x alone.
      replaced = replaced || current.substr(0, equals + 1) == std::string_view(change).substr(0, equals + 1);
    }
    if (!replaced) {
      environment.emplace_back(current);
    }
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

// The result points into the given strings and ends with the null pointer that posix_spawnp
// expects. The strings must outlive it and stay unchanged, which is why RunTool keeps the
// environment in a named variable.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& text : strings) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::string Shortened(std::string line) {
  const std::size_t end = line.find_last_not_of("\r \t");
  line.resize(end == std::string::npos ? 0 : std::min(end + 1, kReasonLength));
  return line;
}

// Passes what the tool writes on standard error on to ours until it closes it, and returns the
// reason for a failure in it: the last line that starts with reason_prefix when one does, else
// the last line that is not empty, shortened.
std::string PassOnErrors(int descriptor, const std::string& reason_prefix) {
  std::string line;
  std::string last;
  std::string marked;
  const auto line_ends = [&] {
    if (line.find_first_not_of("\r \t") != std::string::npos) {
      last = Shortened(line);
      if (!reason_prefix.empty() && line.starts_with(reason_prefix)) {
        marked = last;
      }
    }
    line.clear();
  };
  char buffer[4096];
  for (;;) {
    const ssize_t read = ::read(descriptor, buffer, sizeof buffer);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      break;
    }
    // write may take only part of the piece, so the rest is offered again. When it fails for good,
    // the copy of this piece is given up but reading goes on, so that the tool does not block on a
    // full pipe.
    for (ssize_t written = 0; written < read;) {
      const ssize_t now = ::write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(read - written));
      if (now < 0 && errno != EINTR) {
        break;
      }
      written += now > 0 ? now : 0;
    }
    // At most 201 bytes of a line are kept, however long it is; Shortened then cuts them to 200. A
    // line may span several reads, so it is gathered outside the read loop.
    for (ssize_t at = 0; at < read; ++at) {
      if (buffer[at] == '\n') {
        line_ends();
      } else if (line.size() < kReasonLength + 1) {
        line += buffer[at];
      }
    }
  }
  // The tool may end without a final line break; its last words still count as a line.
  line_ends();
  return marked.empty() ? last : marked;
}

}  // namespace

void RunTool(const TToolRun& run) {
  const std::vector<std::string> environment = ToolEnvironment(run.Environment);
  std::vector<char*> argv = Pointers(run.Arguments);
  std::vector<char*> envp = Pointers(environment);
  int errors[2];
  // O_CLOEXEC closes both original pipe ends in the tool; the copy that dup2 makes on its standard
  // error stays open.
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    throw EConversionError(run.Arguments[0] + " nicht gestartet: " + SystemErrorText(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  if (run.OutputPath.empty()) {
    // File actions run in the order they were added, so standard error already is the pipe here.
    // Standard output joins it, and its lines can become the reason too.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  } else {
    // There is no O_CREAT: the output file must exist beforehand, and its old content is dropped.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.OutputPath.c_str(), O_WRONLY | O_TRUNC, 0);
  }
  // The tool starts with no signal blocked and the end signals at their defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  // The attributes already hold their own copy of the empty mask, so the same set can be filled
  // for the defaults.
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&signals, signal_number);
  }
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error_number = 0;
  {
    const TToolStart start;
    // posix_spawnp returns its error number instead of setting errno.
    error_number = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (error_number == 0) {
      SetRunningTool(pid);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  if (error_number != 0) {
    ::close(errors[0]);
    throw EConversionError(run.Arguments[0] + " nicht gestartet: " + SystemErrorText(error_number));
  }
  // Waiting first could hang: a tool that fills the pipe stops until someone reads it.
  const std::string reason = PassOnErrors(errors[0], run.ReasonPrefix);
  ::close(errors[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      SetRunningTool(0);
      throw EConversionError(run.Arguments[0] + ": " + SystemErrorText(errno));
    }
  }
  SetRunningTool(0);
  const std::string because = reason.empty() ? std::string() : ": " + reason;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    throw EConversionError(run.Arguments[0] + " beendet mit Status " + std::to_string(WEXITSTATUS(status)) + because);
  }
  if (WIFSIGNALED(status)) {
    throw EConversionError(run.Arguments[0] + " beendet durch Signal " + std::to_string(WTERMSIG(status)) + because);
  }
}

}  // namespace vantrel
