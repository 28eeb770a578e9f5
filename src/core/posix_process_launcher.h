// Starts programs with posix_spawn and reaps every one of them on a watcher thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/process_launcher.h"

namespace vantrel {

class TPosixProcessLauncher : public TProcessLauncher {
 public:
  TPosixProcessLauncher();
  ~TPosixProcessLauncher() override;
  TPosixProcessLauncher(const TPosixProcessLauncher&) = delete;
  TPosixProcessLauncher& operator=(const TPosixProcessLauncher&) = delete;

  // No shell: the arguments reach the program as they are. Standard input and output are
  // /dev/null, standard error is shared, and no other descriptor of ours is inherited.
  void Start(const std::string& program, const std::vector<std::string>& arguments,
             TProcessWatch watch) override;

 private:
  struct TChild {
    pid_t Pid;
    int PidDescriptor;
    std::chrono::steady_clock::time_point Deadline;
    bool Done;
    TProcessWatch Watch;
  };

  void Watch();
  void Wake();

  std::mutex FMutex;
  std::vector<TChild> FChildren;
  bool FStopping = false;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  std::thread FWatcher;
};

// "mit Status N" or "durch Signal N" for a wait status that is a failure, else empty.
std::string ExitFailureText(int wait_status);

}  // namespace vantrel
