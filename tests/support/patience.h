// How long a test lets the program work before it calls a wait failed: a bound for waits on
// events, never a measure of speed.
#pragma once

#include <chrono>
#include <functional>

namespace vantrel::testing {

inline constexpr std::chrono::seconds kPatience{20};

// Lets the program work until done() holds, looking again every few milliseconds; false
// when the patience ran out first. For states no event announces (a file, a process table).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// What a test that checks an absence (no converter, no second line) must do: give the
// program the chance to do the wrong thing. A pause, not a wait for an event.
void LetTheServerWork();

}  // namespace vantrel::testing
