// Signal handlers that only use what is safe in a handler: kill, unlink, raise.
#include "converter/end_signals.h"

#include <limits.h>
#include <signal.h>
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
volatile sig_atomic_t gRunningTool = 0;

void OnEndSignal(int signal_number) {
  if (gRunningTool > 0) {
    ::kill(static_cast<pid_t>(gRunningTool), signal_number);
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

}  // namespace vantrel
