// Program start on POSIX.
//
// posix_spawn cannot set a resource limit for the child, and the child's soft descriptor
// limit must come down to 1024: programs built on select() fail on descriptors above
// FD_SETSIZE, and ours is raised for the many connections we hold. Setting it on the child
// after the start (prlimit) races with the program's own first steps, and lowering ours around
// the start would make other threads' accepts and opens fail meanwhile. So the child sets it
// itself before exec.
//
// The child is started as posix_spawn starts it, sharing our memory until its exec (clone
// with CLONE_VM and CLONE_VFORK, on a stack of its own): a fork would mark all our memory
// copy-on-write, and every connection thread writing its buffer afterwards would pay a page
// fault and a copy; with a hundred senders that made receiving four times slower. Sharing our
// memory, the child must not touch it: it runs raw system calls only, on data prepared before,
// outside the sanitizers' instrumentation and interceptors, with every signal blocked until
// the handlers it inherits are back at their defaults.
#include "core/spawn_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/converter_launch.h"
#include "core/errors.h"
#include "core/system_error_text.h"

extern char** environ;

namespace vantrel {

namespace {

constexpr rlim_t kUsualDescriptorLimit = 1024;
// The child's stack: a handful of frames of raw system calls.
constexpr std::size_t kChildStackSize = 64 * 1024;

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

// The kernel's own sigaction layout, for rt_sigaction without libc's wrapper.
struct TKernelSigaction {
  void (*Handler)(int);
  unsigned long Flags;
  void (*Restorer)();
  std::uint64_t Mask;
};

// What the child needs, prepared before the clone.
struct TChildStart {
  char* const* Candidates;
  std::size_t CandidateCount;
  char* const* Argv;
  char* const* Environment;
  int StandardError;
  const rlimit* Lowered;  // null: leave the limit as it is
  int Report;
};

#define VANTREL_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

// The system call's error number, or 0. libc's syscall is not one the sanitizers intercept;
// the errno it sets is our calling thread's, which waits meanwhile.
VANTREL_CHILD_CODE long Call(long number, long a, long b = 0, long c = 0, long d = 0) {
  return ::syscall(number, a, b, c, d) < 0 ? errno : 0;
}

[[noreturn]] VANTREL_CHILD_CODE void ChildFailed(int report, long error_number) {
  const int error = static_cast<int>(error_number);
  Call(SYS_write, report, reinterpret_cast<long>(&error), sizeof error);
  for (;;) {
    Call(SYS_exit_group, 127);
  }
}

// In the child, on its own stack and our memory: raw system calls only.
VANTREL_CHILD_CODE int BecomeProgram(void* data) {
  const TChildStart& start = *static_cast<const TChildStart*>(data);
  // Every handler of ours goes back to its default before a signal can reach the child; the
  // two signals we ignore too.
  for (int signal_number = 1; signal_number < 65; ++signal_number) {
    TKernelSigaction current{};
    if (signal_number == SIGKILL || signal_number == SIGSTOP ||
        Call(SYS_rt_sigaction, signal_number, 0, reinterpret_cast<long>(&current), 8) != 0) {
      continue;
    }
    const bool ignored_by_us = signal_number == SIGPIPE || signal_number == SIGXFSZ;
    if (current.Handler != SIG_DFL && (current.Handler != SIG_IGN || ignored_by_us)) {
      const TKernelSigaction default_action{SIG_DFL, 0, nullptr, 0};
      Call(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&default_action), 0, 8);
    }
  }
  if (start.StandardError != STDERR_FILENO) {
    if (const long error = Call(SYS_dup3, start.StandardError, STDERR_FILENO, 0)) {
      ChildFailed(start.Report, error);
    }
  }
  // Standard input and output from and to /dev/null.
  for (int target = STDIN_FILENO; target <= STDOUT_FILENO; ++target) {
    const long opened = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
      ChildFailed(start.Report, errno);
    }
    if (opened != target) {
      if (const long error = Call(SYS_dup3, opened, target, 0)) {
        ChildFailed(start.Report, error);
      }
      Call(SYS_close, opened);
    }
  }
  if (start.Lowered != nullptr) {
    if (const long error = Call(SYS_prlimit64, 0, RLIMIT_NOFILE, reinterpret_cast<long>(start.Lowered), 0)) {
      ChildFailed(start.Report, error);
    }
  }
  // Listening sockets and other jobs' connections must not live on in a converter: a sender
  // waits for our close, and a restart must find the port free. The report pipe closes at exec.
  Call(SYS_close_range, STDERR_FILENO + 1, start.Report - 1, 0);
  Call(SYS_close_range, start.Report + 1, ~0U, 0);
  const std::uint64_t no_signals = 0;
  Call(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&no_signals), 0, 8);
  bool denied = false;
  for (std::size_t i = 0; i < start.CandidateCount; ++i) {
    const long error = Call(SYS_execve, reinterpret_cast<long>(start.Candidates[i]), reinterpret_cast<long>(start.Argv),
                            reinterpret_cast<long>(start.Environment));
    // As execvp: a program found but not executable is reported over one found nowhere.
    if (error == EACCES) {
      denied = true;
    } else if (error != ENOENT && error != ENOTDIR) {
      ChildFailed(start.Report, error);
    }
  }
  ChildFailed(start.Report, denied ? EACCES : ENOENT);
}

#undef VANTREL_CHILD_CODE

}  // namespace

pid_t SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& job_environment, int standard_error) {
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
  // A job's variables come from its client: a converter sees only its own job's, never ones
  // left in our environment.
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind(kJobVariablePrefix, 0) != 0) {
      environment.push_back(*entry);
    }
  }
  for (const std::string& entry : job_environment) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  environment.push_back(nullptr);
  rlimit limit{};
  const bool lower = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > kUsualDescriptorLimit;
  limit.rlim_cur = kUsualDescriptorLimit;

  // The child tells through this pipe why exec failed; a successful exec closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    throw Exception(SystemErrorText(errno));
  }
  void* const stack =
      ::mmap(nullptr, kChildStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    throw Exception(SystemErrorText(error));
  }
  const TChildStart start{candidate_pointers.data(),
                          candidate_pointers.size(),
                          argv.data(),
                          environment.data(),
                          standard_error,
                          lower ? &limit : nullptr,
                          report[1]};
  // No handler of ours may run in the child while it shares our memory: it unblocks signals
  // only once their handlers are back at their defaults.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot follow a child that runs on our memory: its checks lose track of
  // what our threads hand each other. Under it the child is forked, at fork's cost.
  pid_t pid = ::fork();
  if (pid == 0) {
    BecomeProgram(const_cast<TChildStart*>(&start));
  }
#else
  // Returns once the child has run exec or ended.
  const pid_t pid = ::clone(BecomeProgram, static_cast<char*>(stack) + kChildStackSize,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<TChildStart*>(&start));
#endif
  const int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStackSize);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw Exception(SystemErrorText(clone_error));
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
    throw Exception(SystemErrorText(error_number));
  }
  return pid;
}

}  // namespace vantrel
