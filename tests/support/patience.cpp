// The bounded wait.
#include "patience.h"

#include <thread>

namespace vantrel::testing {

// Asks done() before looking at the clock, so a state that already holds succeeds even with zero
// patience; the steady clock keeps system time changes from moving the deadline.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void LetTheServerWork() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

}  // namespace vantrel::testing
