// Job file queue.
#include "core/job_file_queue.h"

namespace vantrel {

void TJobFileQueue::Admit(const std::string& job_file_name, const std::shared_ptr<TIdPeerThread>& connection) {
  {
    std::lock_guard lock(FMutex);
    const auto [entry, free] = FInUse.try_emplace(job_file_name);
    if (!free) {
      entry->second.push_back(connection);
      return;
    }
  }
  if (!connection->Start()) {
    Release(job_file_name);
  }
}

void TJobFileQueue::Release(const std::string& job_file_name) {
  std::lock_guard lock(FMutex);
  const auto entry = FInUse.find(job_file_name);
  if (entry == FInUse.end()) {
    return;
  }
  auto& waiting = entry->second;
  while (!waiting.empty()) {
    const std::shared_ptr<TIdPeerThread> next = waiting.front().lock();
    waiting.pop_front();
    if (next && next->Start()) {
      return;
    }
  }
  FInUse.erase(entry);
}

}  // namespace vantrel
