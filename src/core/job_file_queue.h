// One job file, one job at a time: later jobs for a job file in use wait unread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vantrel {

class TJobFileQueue {
 public:
  // Starts a waiting job; false when the job is gone or refused, and the file then goes to
  // the next one.
  using TStart = std::function<bool()>;

  // Starts the job now when its job file is free, else when the file is released for it,
  // after the jobs that came for the file before it. False when it waits.
  bool Admit(const std::string& job_file_name, TStart start);
  // The job file is free again: the next waiting job that still wants it starts.
  void Release(const std::string& job_file_name);

 private:
  std::mutex FMutex;
  // A job file in use, with the jobs waiting for it in arrival order.
  std::map<std::string, std::deque<TStart>> FInUse;
};

}  // namespace vantrel
