// Starting the converter and hearing of its end: a seam with one implementation per platform.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

struct TProcessWatch {
  // Called once, when the process has ended or Patience has run out, whichever comes first.
  std::function<void()> OnDone;
  std::chrono::milliseconds Patience{60000};
  // Called once when the process has ended, with a text saying how when it failed (exit
  // status other than 0, or a signal) and an empty text when it succeeded.
  std::function<void(const std::string& failure)> OnExit;
};

class TProcessLauncher {
 public:
  virtual ~TProcessLauncher() = default;
  // Starts the program with the arguments and returns at once; raises Exception with the
  // reason when it cannot start. Neither callback is called after the launcher is gone.
  virtual void Start(const std::string& program, const std::vector<std::string>& arguments,
                     TProcessWatch watch) = 0;
};

}  // namespace vantrel
