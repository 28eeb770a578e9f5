// The queue of window changes.
#include "gui/window_changes.h"

namespace vantrel {

namespace {

// Consecutive data blocks are joined up to this size, so a job of short blocks costs few
// queue entries while one entry stays quick to carry out.
constexpr std::size_t kDataBlockJoinLimit = 256 * 1024;

}  // namespace

bool TWindowChanges::Push(TWindowChange change) {
  const std::lock_guard lock(FMutex);
  if (change.Kind == TWindowChange::TKind::DataLines && !FChanges.empty() &&
      FChanges.back().Kind == TWindowChange::TKind::DataLines &&
      FChanges.back().Text.size() + change.Text.size() <= kDataBlockJoinLimit &&
      // A block without a line feed at its end is a line of its own (an overlong line's
      // first piece, or a job's unterminated rest) and must not run into the next.
      FChanges.back().Text.back() == '\n') {
    FChanges.back().Text += change.Text;
  } else {
    FChanges.push_back(std::move(change));
  }
  if (FTakerScheduled) {
    return false;
  }
  FTakerScheduled = true;
  return true;
}

std::optional<TWindowChange> TWindowChanges::Take() {
  const std::lock_guard lock(FMutex);
  if (FChanges.empty()) {
    FTakerScheduled = false;
    return std::nullopt;
  }
  TWindowChange change = std::move(FChanges.front());
  FChanges.pop_front();
  return change;
}

}  // namespace vantrel
