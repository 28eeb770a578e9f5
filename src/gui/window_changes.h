// Changes that connection threads make to the main window, held in order until the GUI
// thread carries them out. Pushing never waits for the GUI thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/window_port.h"

namespace vantrel {

struct TWindowChange {
  enum class TKind { StatusLines, DataLines, ClearData, ClearStatus, StateIcon, AddressLock, Field };

  TKind Kind;
  std::vector<std::string> Lines{};  // StatusLines
  std::string Text{};                // DataLines: a block of lines; Field: the new text
  int Value = 0;                     // StateIcon: the index; AddressLock: locked or not
  TSettingField Field = TSettingField::Edit3;
};

class TWindowChanges {
 public:
  // True when the queue had nothing waiting for the GUI thread: the caller then arranges
  // one Take loop on the GUI thread.
  bool Push(TWindowChange change);
  // The oldest change; none once the queue is empty, and then the next Push reports true.
  std::optional<TWindowChange> Take();

 private:
  std::mutex FMutex;
  std::deque<TWindowChange> FChanges;
  bool FTakerScheduled = false;
};

}  // namespace vantrel
