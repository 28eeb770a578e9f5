// Program start on POSIX.
//
// posix_spawn cannot set a resource limit for the child, and the child's soft descriptor
// limit must come down to 1024: programs built on select() fail on descriptors above
// FD_SETSIZE, and ours is raised for the many connections we hold. Setting it on the child
// after the start (prlimit) races with the program's own first steps, and lowering ours around
// the start would make other threads' accepts and opens fail meanwhile. So the child is
// forked and sets it itself before exec. Between fork and exec it runs only async-signal-safe
// calls on memory prepared before the fork, since other threads may hold locks (malloc's) that
// the child would never see released.
#include "core/spawn_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"

extern char** environ;

namespace vantrel {

namespace {

constexpr rlim_t kUsualDescriptorLimit = 1024;

// Where execvp would look, in its order.
std::vector<std::string> Candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return {program};
  }
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/usr/local/bin:/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end == std::string::npos ? end : end - start);
    candidates.push_back((directory.empty() ? "." : directory) + "/" + program);
    if (end == std::string::npos) {
      return candidates;
    }
    start = end + 1;
  }
}

[[noreturn]] void ChildFailed(int report, int error_number) {
  [[maybe_unused]] const ssize_t written = ::write(report, &error_number, sizeof error_number);
  ::_exit(127);
}

// In the child: async-signal-safe calls only.
[[noreturn]] void BecomeProgram(const std::vector<char*>& candidates, char* const* argv, int standard_error,
                                const rlimit* lowered, int report) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (const int signal_number : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (standard_error != STDERR_FILENO && ::dup2(standard_error, STDERR_FILENO) < 0) {
    ChildFailed(report, errno);
  }
  for (const auto& [target, mode] : {std::pair{STDIN_FILENO, O_RDONLY}, std::pair{STDOUT_FILENO, O_WRONLY}}) {
    const int null = ::open("/dev/null", mode);
    if (null < 0 || (null != target && (::dup2(null, target) < 0 || ::close(null) != 0))) {
      ChildFailed(report, errno);
    }
  }
  if (lowered != nullptr && ::setrlimit(RLIMIT_NOFILE, lowered) != 0) {
    ChildFailed(report, errno);
  }
  // Listening sockets and other jobs' connections must not live on in a converter: a sender
  // waits for our close, and a restart must find the port free. The report pipe closes at exec.
  ::syscall(SYS_close_range, STDERR_FILENO + 1, report - 1, 0);
  ::syscall(SYS_close_range, report + 1, ~0U, 0);
  bool denied = false;
  for (char* candidate : candidates) {
    ::execve(candidate, argv, environ);
    // As execvp: a program found but not executable is reported over one found nowhere.
    if (errno == EACCES) {
      denied = true;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      ChildFailed(report, errno);
    }
  }
  ChildFailed(report, denied ? EACCES : ENOENT);
}

}  // namespace

pid_t SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, int standard_error) {
  std::vector<std::string> candidates = Candidates(program);
  std::vector<char*> candidate_pointers;
  for (std::string& candidate : candidates) {
    candidate_pointers.push_back(candidate.data());
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  rlimit limit{};
  const bool lower = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > kUsualDescriptorLimit;
  limit.rlim_cur = kUsualDescriptorLimit;

  // The child tells through this pipe why exec failed; a successful exec closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    throw Exception(std::strerror(errno));
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    BecomeProgram(candidate_pointers, argv.data(), standard_error, lower ? &limit : nullptr, report[1]);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw Exception(std::strerror(fork_error));
  }
  int error_number = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &error_number, sizeof error_number);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got > 0) {
    // It never ran; reaped here, so no one else reports it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw Exception(std::strerror(error_number));
  }
  return pid;
}

}  // namespace vantrel
