// The shutdown signals, over POSIX signal masks.
#include "app/shutdown_signals.h"

#include <pthread.h>
#include <signal.h>

namespace vantrel {

namespace {

// Both functions below build their mask here, so the signals blocked at start are exactly those
// waited for later.
sigset_t ShutdownSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

void BlockShutdownSignals() {
  const sigset_t signals = ShutdownSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForShutdownSignal() {
  const sigset_t signals = ShutdownSignals();
  int received = 0;
  // A signal that came after the blocking stays pending, so sigwait returns at once for it; an
  // error repeats the wait.
  while (sigwait(&signals, &received) != 0) {
  }
}

}  // namespace vantrel
