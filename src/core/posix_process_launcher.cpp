// Process start and reaping on POSIX.
#include "core/posix_process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/spawn_process.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// A descriptor that becomes readable when the process ends; unlike SIGCHLD it concerns
// only our own converters and leaves other children of the process alone.
int OpenPidDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Signals by descriptor, which cannot reach a process that took the pid after ours was
// reaped elsewhere; without one, the pid still names ours as long as nobody reaped it.
void SendSignal(pid_t pid, int pid_descriptor, int signal_number) {
  // A process that has just ended cannot be signalled any more and is reaped in the next
  // round, so a failure here changes nothing.
  if (pid_descriptor >= 0) {
    ::syscall(SYS_pidfd_send_signal, pid_descriptor, signal_number, nullptr, 0);
  } else {
    ::kill(pid, signal_number);
  }
}

using TClock = std::chrono::steady_clock;

// A time limit of milliseconds::max() means "never" and must not wrap around.
TClock::time_point After(TClock::time_point now, std::chrono::milliseconds span) {
  if (span <= std::chrono::milliseconds::zero()) {
    return now;
  }
  if (span >= std::chrono::floor<std::chrono::milliseconds>(TClock::time_point::max() - now)) {
    return TClock::time_point::max();
  }
  return now + span;
}

constexpr int kWithoutDescriptorPoll = 200;
constexpr int kLongestPoll = 60 * 60 * 1000;
const std::string kTimeLimitFailure = "nach Ablauf des Zeitlimits abgebrochen";
const std::string kStoppedFailure = "beim Programmende abgebrochen";

}  // namespace

std::string ExitFailureText(int wait_status) {
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0) {
    return "beendet mit Status " + std::to_string(WEXITSTATUS(wait_status));
  }
  if (WIFSIGNALED(wait_status)) {
    return "beendet durch Signal " + std::to_string(WTERMSIG(wait_status));
  }
  return {};
}

TPosixProcessLauncher::TPosixProcessLauncher() {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Exception("pipe: " + SystemErrorText(errno));
  }
  FWakeRead = pipe_ends[0];
  FWakeWrite = pipe_ends[1];
  FWatcher = std::thread([this] { Watch(); });
}

TPosixProcessLauncher::~TPosixProcessLauncher() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  Wake();
  FWatcher.join();
  // Converters still running are left to themselves; once we are gone, init reaps them.
  for (const TChild& child : FChildren) {
    if (child.PidDescriptor >= 0) {
      ::close(child.PidDescriptor);
    }
    if (child.ErrorRead >= 0) {
      ::close(child.ErrorRead);
    }
  }
  ::close(FWakeRead);
  ::close(FWakeWrite);
}

void TPosixProcessLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& job_environment, TProcessWatch watch) {
  // The read end does not block, so that the watcher only ever takes what is there; the
  // write end blocks as standard error always has for the process.
  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0 || ::fcntl(error_pipe[0], F_SETFL, O_NONBLOCK) != 0) {
    throw Exception("pipe: " + SystemErrorText(errno));
  }
  pid_t pid = 0;
  try {
    pid = SpawnProcess(program, arguments, job_environment, error_pipe[1]);
  } catch (const Exception&) {
    ::close(error_pipe[0]);
    ::close(error_pipe[1]);
    throw;
  }
  ::close(error_pipe[1]);
  const int pid_descriptor = OpenPidDescriptor(pid);
  {
    std::lock_guard lock(FMutex);
    FChildren.push_back(TChild{pid,
                               pid_descriptor,
                               TStage::Running,
                               After(TClock::now(), watch.TimeLimit),
                               std::move(watch.OnExit),
                               error_pipe[0],
                               {}});
  }
  Wake();
}

void TPosixProcessLauncher::StopAll() {
  {
    std::lock_guard lock(FMutex);
    const auto now = TClock::now();
    for (TChild& child : FChildren) {
      if (child.Stage == TStage::Running) {
        child.Deadline = now;
        child.Stopped = true;
      }
    }
  }
  Wake();
}

void TPosixProcessLauncher::Wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(FWakeWrite, &byte, 1);
}

void TPosixProcessLauncher::Watch() {
  std::vector<pollfd> descriptors;
  for (;;) {
    int timeout = -1;
    descriptors.assign(1, pollfd{FWakeRead, POLLIN, 0});
    {
      std::lock_guard lock(FMutex);
      if (FStopping) {
        return;
      }
      for (const TChild& child : FChildren) {
        // poll skips a negative descriptor; such a child is asked with waitpid instead.
        descriptors.push_back(pollfd{child.PidDescriptor, POLLIN, 0});
        descriptors.push_back(pollfd{child.ErrorRead, POLLIN, 0});
      }
      timeout = PollTimeout();
    }
    if (::poll(descriptors.data(), descriptors.size(), timeout) < 0 && errno != EINTR) {
      // Reaping goes on without poll, only later: every child is asked in every round.
      std::this_thread::sleep_for(std::chrono::milliseconds(kWithoutDescriptorPoll));
    }
    if (descriptors[0].revents != 0) {
      char drain[64];
      while (::read(FWakeRead, drain, sizeof drain) > 0) {
      }
    }
    for (const auto& report : Step()) {
      {
        std::lock_guard lock(FMutex);
        if (FStopping) {
          return;
        }
      }
      report();
    }
  }
}

void TPosixProcessLauncher::ReadErrors(TChild& child) {
  char buffer[4096];
  while (child.ErrorRead >= 0) {
    const ssize_t count = ::read(child.ErrorRead, buffer, sizeof buffer);
    if (count > 0) {
      child.ErrorLine.Append(std::string_view(buffer, static_cast<std::size_t>(count)));
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Nothing more for now; an interrupted read is tried again in the next round.
      break;
    } else {
      ::close(child.ErrorRead);
      child.ErrorRead = -1;
    }
  }
}

int TPosixProcessLauncher::PollTimeout() {
  const auto now = TClock::now();
  int timeout = -1;
  const auto shorten = [&timeout](int milliseconds) {
    timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
  };
  for (const TChild& child : FChildren) {
    if (child.PidDescriptor < 0) {
      shorten(kWithoutDescriptorPoll);
    }
    if (child.Stage != TStage::Killed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.Deadline - now).count();
      shorten(static_cast<int>(std::clamp<long long>(left, 0, kLongestPoll)));
    }
  }
  return timeout;
}

std::vector<std::function<void()>> TPosixProcessLauncher::Step() {
  std::vector<std::function<void()>> reports;
  std::lock_guard lock(FMutex);
  const auto now = TClock::now();
  for (auto child = FChildren.begin(); child != FChildren.end();) {
    int status = 0;
    const pid_t reaped = ::waitpid(child->Pid, &status, WNOHANG);
    const int wait_error = errno;
    // After the reap, so that all the process wrote before it ended is in the pipe.
    ReadErrors(*child);
    // ECHILD: someone else reaped it (SIGCHLD ignored, a waitpid(-1) elsewhere) and took
    // its status along; asking again would only spin.
    if (reaped == child->Pid || (reaped < 0 && wait_error == ECHILD)) {
      if (child->PidDescriptor >= 0) {
        ::close(child->PidDescriptor);
      }
      // A descendant may still hold the pipe open; what it writes later is not waited for.
      if (child->ErrorRead >= 0) {
        ::close(child->ErrorRead);
      }
      std::string failure = child->Stage != TStage::Running ? (child->Stopped ? kStoppedFailure : kTimeLimitFailure)
                            : reaped == child->Pid          ? ExitFailureText(status)
                                                            : "beendet, Status unbekannt";
      if (const std::string line = child->ErrorLine.Text(); !failure.empty() && !line.empty()) {
        failure += ": " + line;
      }
      if (child->OnExit) {
        reports.push_back([on_exit = std::move(child->OnExit), failure = std::move(failure)] { on_exit(failure); });
      }
      child = FChildren.erase(child);
      continue;
    }
    if (child->Stage == TStage::Running && now >= child->Deadline) {
      SendSignal(child->Pid, child->PidDescriptor, SIGTERM);
      child->Stage = TStage::Terminated;
      child->Deadline = After(now, KillGrace);
    } else if (child->Stage == TStage::Terminated && now >= child->Deadline) {
      SendSignal(child->Pid, child->PidDescriptor, SIGKILL);
      child->Stage = TStage::Killed;
    }
    ++child;
  }
  return reports;
}

}  // namespace vantrel
