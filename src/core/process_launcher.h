// Starting the converter and hearing of its end: a seam with one implementation per platform.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

struct TProcessWatch {
  // Past this the process is asked to end (SIGTERM), and made to (SIGKILL) a grace later.
  std::chrono::milliseconds TimeLimit{std::chrono::minutes(10)};
  // Called once, on the launcher's watcher thread, when the process has ended and been
  // reaped: an empty text when it succeeded, else how it failed, one of
  // "beendet mit Status N", "beendet durch Signal N", "nach Ablauf des Zeitlimits abgebrochen",
  // "beim Programmende abgebrochen" (StopAll), or "beendet, Status unbekannt" when something
  // outside the launcher reaped it first; each followed by ": " and the last line the process
  // wrote on standard error, when it wrote one.
  std::function<void(const std::string& failure)> OnExit;
};

class TProcessLauncher {
 public:
  // Processes still running are left to themselves; their OnExit is never called. Once the
  // destructor has begun no callback starts, and one already running is waited for, so it
  // must not be called from a callback.
  virtual ~TProcessLauncher() = default;
  // Starts the program with the arguments and returns at once; raises Exception with the
  // reason when it cannot start, and then never calls OnExit. The program gets our
  // environment without the job's variables (kJobVariablePrefix), and then job_environment's
  // NAME=value entries.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& job_environment, TProcessWatch watch) = 0;
  // Asks every process still running to end now as past its time limit, and returns at once;
  // their ends are reported as usual.
  virtual void StopAll() = 0;
};

}  // namespace vantrel
