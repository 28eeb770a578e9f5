// Converters after jobs: at most so many run at once, the others wait in the order their jobs
// ended. Starting and reaping happen on threads of their own, never on a connection's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/converter_launch.h"
#include "core/process_launcher.h"
#include "core/settings.h"
#include "core/window_port.h"

namespace vantrel {

struct TConverterJob {
  std::string JobFileName;
  TLaunchPlan Plan;
};

class TConverterQueue {
 public:
  struct TEvents {
    // The job file may be taken by the next job: its converter has ended or could not start,
    // or the patience for a converter that has not started has run out. Called once per job.
    std::function<void(const std::string& job_file_name)> Release;
    // A job's converter has left the queue: started, failed to start, or dropped.
    std::function<void()> Left;
  };

  // What a job file's converter is doing.
  enum class THold { None, Waiting, Running };

  // Limits and patience are read from the settings' options as each job is queued and as
  // places free up. The starting thread runs from here until Stop.
  TConverterQueue(WindowPort& window, TSettings& settings, TProcessLauncher& launcher, TEvents events);
  ~TConverterQueue();
  TConverterQueue(const TConverterQueue&) = delete;
  TConverterQueue& operator=(const TConverterQueue&) = delete;

  // Queues the converter of a job that has ended; returns at once.
  void Enqueue(TConverterJob job);
  // A new job takes the job file: an earlier job's converter on it that has not started
  // would read the new job's bytes, so it is dropped and named in the status log.
  void Withdraw(const std::string& job_file_name);
  THold Holds(const std::string& job_file_name);
  // Starts nothing more after the grace. Without one, starts what fits into the free places
  // now and leaves the converters running to themselves; their ends are still reported while
  // the launcher exists. With one, converters keep starting as places free until all have
  // ended or the grace is over; then those still running are stopped and waited for. Every
  // converter left waiting is named.
  void Stop(std::chrono::milliseconds grace = {});

 private:
  struct TEntry {
    TConverterJob Job;
    // The job file is released by then if the converter has not started: the next job would
    // drop it. A running converter holds its file to its end, which its time limit bounds.
    std::chrono::steady_clock::time_point Deadline;
    bool Released = false;
  };

  void Run();
  // Takes the file holds whose patience has run out; the caller releases them unlocked.
  std::vector<std::string> ExpiredHolds(std::chrono::steady_clock::time_point now);
  std::chrono::steady_clock::time_point NextDeadline() const;
  void Launch(std::list<TEntry>::iterator entry);
  void Ended(std::list<TEntry>::iterator entry, const std::string& failure);
  void Drop(TEntry entry, const std::string& reason);

  WindowPort& FWindow;
  TSettings& FSettings;
  TProcessLauncher& FLauncher;
  const TEvents FEvents;

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TEntry> FWaiting;
  std::list<TEntry> FRunning;  // started (or being started); stable iterators for their ends
  bool FStopping = false;
  std::chrono::milliseconds FGrace{};
  std::chrono::steady_clock::time_point FGraceEnd;
  std::thread FStarter;
};

}  // namespace vantrel
