// Starts programs (SpawnProcess); one watcher thread ends those past their time limit and
// reaps every one of them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/last_line.h"
#include "core/process_launcher.h"

namespace vantrel {

class TPosixProcessLauncher : public TProcessLauncher {
 public:
  TPosixProcessLauncher();
  ~TPosixProcessLauncher() override;
  TPosixProcessLauncher(const TPosixProcessLauncher&) = delete;
  TPosixProcessLauncher& operator=(const TPosixProcessLauncher&) = delete;

  // No shell: the arguments reach the program as they are. Standard input and output are
  // /dev/null, standard error is a pipe that the watcher reads, and no other descriptor of
  // ours is inherited.
  void Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& job_environment, TProcessWatch watch) override;
  void StopAll() override;

  // Time between SIGTERM and SIGKILL for a process past its time limit; set it before the
  // first Start.
  std::chrono::milliseconds KillGrace{5000};

 private:
  enum class TStage { Running, Terminated, Killed };

  struct TChild {
    pid_t Pid;
    int PidDescriptor;
    TStage Stage;
    // When the next signal is due; unused once the process has been killed.
    std::chrono::steady_clock::time_point Deadline;
    std::function<void(const std::string& failure)> OnExit;
    // Read end of the process's standard error; -1 once it has been closed.
    int ErrorRead;
    TLastLine ErrorLine;
    bool Stopped = false;  // by StopAll rather than its time limit
  };

  void Watch();
  void Wake();
  // Takes what the process has written on standard error so far, without waiting.
  static void ReadErrors(TChild& child);
  // Reaps what has ended, signals what is overdue, and returns the reports to give.
  std::vector<std::function<void()>> Step();
  int PollTimeout();

  std::mutex FMutex;
  std::vector<TChild> FChildren;
  bool FStopping = false;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  std::thread FWatcher;
};

// "beendet mit Status N" or "beendet durch Signal N" for a wait status that is a failure,
// else empty.
std::string ExitFailureText(int wait_status);

}  // namespace vantrel
