// Job file queue.
#include "core/job_file_queue.h"

namespace vantrel {

bool TJobFileQueue::Admit(const std::string& job_file_name, TStart start) {
  {
    std::lock_guard lock(FMutex);
    const auto [entry, free] = FInUse.try_emplace(job_file_name);
    if (!free) {
      entry->second.push_back(std::move(start));
      return false;
    }
  }
  if (!start()) {
    Release(job_file_name);
  }
  return true;
}

void TJobFileQueue::Release(const std::string& job_file_name) {
  for (;;) {
    TStart next;
    {
      std::lock_guard lock(FMutex);
      const auto entry = FInUse.find(job_file_name);
      if (entry == FInUse.end()) {
        return;
      }
      if (entry->second.empty()) {
        FInUse.erase(entry);
        return;
      }
      next = std::move(entry->second.front());
      entry->second.pop_front();
    }
    // Outside the lock: a door's start hands the job over, and the job may end at once.
    if (next()) {
      return;
    }
  }
}

}  // namespace vantrel
