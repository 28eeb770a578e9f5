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
  // "beendet mit Status N", "beendet durch Signal N", "nach Ablauf des Zeitlimits abgebrochen".
  std::function<void(const std::string& failure)> OnExit;
};

class TProcessLauncher {
 public:
  virtual ~TProcessLauncher() = default;
  // Starts the program with the arguments and returns at once; raises Exception with the
  // reason when it cannot start. No callback runs after the launcher is gone.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments,
                     TProcessWatch watch) = 0;
};

}  // namespace vantrel
