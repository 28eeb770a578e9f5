// Signal handlers that only use what is safe in a handler: kill, waitpid, system calls on
// files, raise.
#include "converter/end_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "converter/conversion_error.h"

namespace vantrel {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct TScratchSlot {
  char Path[PATH_MAX];
  volatile sig_atomic_t Used;
};

std::array<TScratchSlot, 4> gScratch{};
TScratchSlot gToolDirectory{};
volatile sig_atomic_t gRunningTool = 0;

// The directory's entries through the system call itself: readdir is not safe in a handler.
void RemoveToolDirectory() {
  const int directory = ::open(gToolDirectory.Path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory >= 0) {
    alignas(8) char entries[4096];
    long read = 0;
    while ((read = ::syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0) {
      for (long at = 0; at < read;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short length = 0;
        std::memcpy(&length, entries + at + 16, sizeof length);
        const char* name = entries + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
          ::unlinkat(directory, name, 0);
        }
        at += length;
      }
    }
    ::close(directory);
  }
  ::rmdir(gToolDirectory.Path);
}

void OnEndSignal(int signal_number) {
  if (gRunningTool > 0) {
    ::kill(static_cast<pid_t>(gRunningTool), signal_number);
    ::waitpid(static_cast<pid_t>(gRunningTool), nullptr, 0);
  }
  if (gToolDirectory.Used) {
    RemoveToolDirectory();
  }
  for (const TScratchSlot& slot : gScratch) {
    if (slot.Used) {
      ::unlink(slot.Path);
    }
  }
  // Ends as the signal would have, so whoever waits for us sees which one it was.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

}  // namespace

void PassOnEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_mask = EndSignalSet();
  for (const int signal_number : kEndSignals) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

void RegisterScratch(const std::string& path) {
  for (TScratchSlot& slot : gScratch) {
    if (!slot.Used && path.size() < sizeof slot.Path) {
      std::memcpy(slot.Path, path.c_str(), path.size() + 1);
      // The handler must not see the slot used before its path is whole.
      std::atomic_signal_fence(std::memory_order_release);
      slot.Used = 1;
      return;
    }
  }
  throw EConversionError("zu viele Arbeitsdateien");
}

void UnregisterScratch(const std::string& path) {
  for (TScratchSlot& slot : gScratch) {
    if (slot.Used && path == slot.Path) {
      slot.Used = 0;
    }
  }
}

TToolStart::TToolStart() {
  const sigset_t set = EndSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

TToolStart::~TToolStart() {
  const sigset_t set = EndSignalSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void SetRunningTool(pid_t pid) { gRunningTool = pid; }

void SetToolDirectory(const std::string& path) {
  gToolDirectory.Used = 0;
  if (path.empty()) {
    return;
  }
  if (path.size() >= sizeof gToolDirectory.Path) {
    throw EConversionError("Name des Arbeitsordners zu lang: " + path);
  }
  std::memcpy(gToolDirectory.Path, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_release);
  gToolDirectory.Used = 1;
}

}  // namespace vantrel
