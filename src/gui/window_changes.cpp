// The queue of window changes.
#include "gui/window_changes.h"

namespace vantrel {

bool TWindowChanges::Push(TWindowChange change) {
  const std::lock_guard lock(FMutex);
  FChanges.push_back(std::move(change));
  return ScheduleTaker();
}

bool TWindowChanges::ScheduleTaker() {
  if (FTakerScheduled) {
    return false;
  }
  FTakerScheduled = true;
  return true;
}

std::optional<TWindowChange> TWindowChanges::Take() {
  const std::lock_guard lock(FMutex);
  if (FChanges.empty()) {
    // Cleared under the same lock that found the queue empty, so a concurrent Push is either taken
    // by this loop or reports true and starts a new one; no change is left stranded.
    FTakerScheduled = false;
    return std::nullopt;
  }
  TWindowChange change = std::move(FChanges.front());
  FChanges.pop_front();
  return change;
}

}  // namespace vantrel
