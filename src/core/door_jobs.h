// The job door's side of the server: its jobs take the job path as raw connections do and,
// like them, end when the server deactivates.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "core/job_door.h"
#include "core/job_path.h"

namespace vantrel {

class TDoorJobs {
 public:
  explicit TDoorJobs(TJobPath& path) : FPath(path) {}
  TDoorJobs(const TDoorJobs&) = delete;
  TDoorJobs& operator=(const TDoorJobs&) = delete;

  // The server listens: door jobs are taken.
  void Open();
  // The server deactivates: waiting admissions are refused, open jobs cut.
  void Close();
  void Admit(TDoorClient client, TDoorAdmission admission);

 private:
  class TState;
  class THandle;

  // The job file is the job's now; false when it was refused meanwhile.
  bool Start(const std::shared_ptr<TState>& state);
  void Forget(const std::shared_ptr<TState>& state);

  TJobPath& FPath;
  std::mutex FMutex;
  bool FOpen = false;
  std::set<std::shared_ptr<TState>> FJobs;  // waiting or open
};

}  // namespace vantrel
