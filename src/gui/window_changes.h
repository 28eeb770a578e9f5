// Changes that connection threads make to the main window, held in order until the GUI
// thread carries them out. Pushing never waits for the GUI thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_port.h"
#include "gui/data_chunk.h"

namespace vantrel {

struct TWindowChange {
  enum class TKind { StatusLines, DataLines, ClearData, ClearStatus, StateIcon, AddressLock, Field };

  TKind Kind;
  std::vector<std::string> Lines{};  // StatusLines
  std::string Text{};                // Field: the new text
  // DataLines: a block of lines in a chunk that the change keeps alive.
  std::shared_ptr<const TDataChunk> Chunk{};
  std::string_view Bytes{};
  int Value = 0;  // StateIcon: the index; AddressLock: locked or not
  TSetting Setting = TSetting::Address;  // Field: which one
};

class TWindowChanges {
 public:
  // True when the queue had nothing waiting for the GUI thread: the caller then arranges
  // one Take loop on the GUI thread.
  bool Push(TWindowChange change);
  // Copies a block of data lines into the current chunk and queues it as a DataLines change.
  bool PushData(std::string_view bytes);
  // The oldest change; none once the queue is empty, and then the next Push reports true.
  std::optional<TWindowChange> Take();

 private:
  // True for the first change since the queue ran empty.
  bool ScheduleTaker();

  std::mutex FMutex;
  std::deque<TWindowChange> FChanges;
  bool FTakerScheduled = false;
  std::shared_ptr<TDataChunk> FChunk;
  std::size_t FChunkUsed = 0;
};

}  // namespace vantrel
