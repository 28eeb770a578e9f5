// The path every job takes, whichever way it came in: its turn at the job file, everything
// the job shows and holds from its first byte on, and its end with or without a converter.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter_queue.h"
#include "core/empty_job_log.h"
#include "core/job_door.h"
#include "core/job_file.h"
#include "core/job_file_queue.h"
#include "core/line_splitter.h"
#include "core/process_launcher.h"
#include "core/settings.h"
#include "core/window_port.h"

namespace vantrel {

struct TJobSender {
  std::string PeerIP;
  int PeerPort = 0;
  int LocalPort = 0;
  std::vector<std::string> ConnectLines;          // after the peer's lines in the Connect block
  std::vector<std::string> ConverterEnvironment;  // the job's variables for its converter
};

// How a job's data ended.
enum class TJobEnding {
  Closed,     // the sender ended it after its last byte
  BySender,   // the sender broke it off: a reset, a dead peer, a door job dropped
  Cut,        // this side ended it: deactivation
  Aborted,    // its door ended it, for the reason given to End
  Withdrawn,  // its door gave it up before its first byte: nothing to name
};

struct TJob {
  TJobSender Sender;
  std::string JobFileName;
  bool CrLfLineEnds = false;

  // Kept by the path.
  TJobFile File;
  bool Started = false;  // its first byte came
  bool Busy = false;     // counted in the busy lock
  std::string Failure;   // why the job file failed; the job is not whole
};

class TJobPath {
 public:
  // The converter queue's thread runs from here until Stop.
  TJobPath(WindowPort& window, TSettings& settings, TProcessLauncher& launcher);
  TJobPath(const TJobPath&) = delete;
  TJobPath& operator=(const TJobPath&) = delete;

  // The Temp. setting is read now: that decides which job file the job waits for.
  std::unique_ptr<TJob> NewJob(TJobSender sender) const;
  // Starts the job now when its job file is free, else later; a job that waits for an
  // earlier job's converter says so.
  void Admit(const TJob& job, TJobFileQueue::TStart start);
  // The first byte opens the job: Connect block, data view cleared, icon, job file, busy
  // lock. Both raise EInOutError once the job file has failed; the failure is named then,
  // and a partial file removed.
  void Begin(TJob& job);
  void Data(TJob& job, std::string_view bytes, TLineEnd end);
  // Closes the job and queues its converter if it is whole, and releases the job file. The
  // reason says why an Aborted job ended.
  TJobEnd End(TJob& job, TJobEnding ending, const std::string& reason = {});

  // Listening has stopped: repeats of empty connections not yet named are named.
  void Deactivated() { FEmptyJobs.FlushAll(); }
  // The program ends; see TConverterQueue::Stop.
  void StopConverters(std::chrono::milliseconds grace) { FConverters.Stop(grace); }
  bool Busy() const { return FBusy; }

 private:
  // Names the failure, once per job, and removes what was written.
  void Fail(TJob& job, const std::string& reason);
  void SetBusy(bool busy);
  // Receiving while any job is open, else converter starting while converters wait, else idle.
  TStateIcon RestingIcon() const;
  void ConverterLeftQueue();

  WindowPort& FWindow;
  TSettings& FSettings;
  TJobFileQueue FJobFiles;
  TEmptyJobLog FEmptyJobs;
  TConverterQueue FConverters;

  std::atomic<bool> FBusy{false};
  // Guards the counts and keeps the icon changes in the order of the counts' changes.
  std::mutex FJobMutex;
  int FOpenJobs = 0;           // jobs with their job file open: the busy lock
  int FReceivingJobs = 0;      // jobs between their first byte and their end
  int FWaitingConverters = 0;  // converters queued and not yet started
};

}  // namespace vantrel
