// The queue of window changes.
#include "gui/window_changes.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// Large enough that a big job needs few chunks, small enough that the unused end of the
// current one does not count.
constexpr std::size_t kChunkSize = std::size_t{8} << 20;

}  // namespace

bool TWindowChanges::Push(TWindowChange change) {
  const std::lock_guard lock(FMutex);
  FChanges.push_back(std::move(change));
  return ScheduleTaker();
}

bool TWindowChanges::PushData(std::string_view bytes) {
  if (bytes.empty()) {
    return false;
  }
  const std::lock_guard lock(FMutex);
  if (!FChunk || FChunk->Capacity() - FChunkUsed < bytes.size()) {
    FChunk = std::make_shared<TDataChunk>(std::max(kChunkSize, bytes.size()));
    FChunkUsed = 0;
  }
  char* const copy = FChunk->Data() + FChunkUsed;
  std::memcpy(copy, bytes.data(), bytes.size());
  FChunkUsed += bytes.size();

  TWindowChange* last = FChanges.empty() ? nullptr : &FChanges.back();
  // A block that follows the last one in the same chunk joins it, unless the last ends
  // without a line feed: that is a line of its own (an overlong line's first piece, or a
  // job's unterminated rest) and must not run into the next.
  if (last != nullptr && last->Kind == TWindowChange::TKind::DataLines && last->Chunk == FChunk &&
      last->Bytes.data() + last->Bytes.size() == copy && last->Bytes.back() == '\n') {
    last->Bytes = std::string_view(last->Bytes.data(), last->Bytes.size() + bytes.size());
  } else {
    FChanges.push_back({.Kind = TWindowChange::TKind::DataLines, .Chunk = FChunk, .Bytes = {copy, bytes.size()}});
  }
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
    FTakerScheduled = false;
    return std::nullopt;
  }
  TWindowChange change = std::move(FChanges.front());
  FChanges.pop_front();
  return change;
}

}  // namespace vantrel
