// Changes that connection threads make to the main window, held in order until the GUI
// thread carries them out. Pushing never waits for the GUI thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/window_port.h"

namespace vantrel {

class TDataStore;

struct TWindowChange {
  enum class TKind { StatusLines, DataStore, DataGrew, ClearStatus, StateIcon, AddressLock, Field };

  TKind Kind;
  std::vector<std::string> Lines{};  // StatusLines
  std::string Text{};                // Field: the new text
  // DataStore: the store the data view shows from now on (none: the view is cleared);
  // DataGrew: the store that has grown.
  std::shared_ptr<TDataStore> Store{};
  int Value = 0;                         // StateIcon: the index; AddressLock: locked or not
  TSetting Setting = TSetting::Address;  // Field: which one
};

class TWindowChanges {
 public:
  // True when the queue had nothing waiting for the GUI thread: the caller then arranges
  // one Take loop on the GUI thread.
  bool Push(TWindowChange change);
  // The oldest change; none once the queue is empty, and then the next Push reports true.
  std::optional<TWindowChange> Take();

 private:
  // True for the first change since the queue ran empty.
  bool ScheduleTaker();

  std::mutex FMutex;
  std::deque<TWindowChange> FChanges;
  bool FTakerScheduled = false;
};

}  // namespace vantrel
