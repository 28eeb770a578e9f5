// The window of the console front end: the status log goes to a stream, line by line.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "core/window_port.h"

namespace vantrel {

class TConsoleWindow : public WindowPort {
 public:
  explicit TConsoleWindow(std::FILE* output);

  void AddStatusLines(std::vector<std::string> lines) override;
  // There is no data view: what a job sends is in its job file.
  void AddDataLines(std::string_view) override {}
  void ClearData() override {}
  void ClearStatus() override {}
  void SetStateIcon(TStateIcon) override {}
  void SetAddressLock(bool) override {}
  // The settings are seen in the status log's blocks only.
  void ShowSetting(TSetting, const std::string&) override {}

 private:
  std::FILE* FOutput;
  std::mutex FMutex;
};

}  // namespace vantrel
