// The window of the console front end: the status log goes to a stream, line by line.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "core/window_port.h"

namespace vantrel {

class TConsoleWindow : public WindowPort {
 public:
  // Writes the status log to output; the fields start with their design texts.
  explicit TConsoleWindow(std::FILE* output);

  void AddStatusLines(std::vector<std::string> lines) override;
  // There is no data view: what a job sends is in its job file.
  void AddDataLines(std::string_view) override {}
  void ClearData() override {}
  void ClearStatus() override {}
  void SetStateIcon(int) override {}
  void SetAddressLock(bool) override {}

  std::string ReadField(TSettingField field) override;
  void WriteField(TSettingField field, const std::string& text) override;

 private:
  std::FILE* FOutput;
  std::mutex FMutex;
  std::map<TSettingField, std::string> FFields;
};

}  // namespace vantrel
