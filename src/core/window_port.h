// What a job or an apply does to the window, as an interface the front ends implement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace vantrel {

// The state the program's icon shows; the values are the images' indexes.
enum class TStateIcon {
  Idle = 0,
  Receiving = 1,
  ConverterStarting = 2,
};

// Every call may come from any thread. Changes are carried out in the order they were made
// and the caller never waits for them.
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Adds one block of lines to the status log; a block is never split by another.
  virtual void AddStatusLines(std::vector<std::string> lines) = 0;
  // Appends bytes of the current job to the data view. The blocks since the last ClearData
  // are one text: each line ends with a line feed, and one carriage return before it belongs
  // to the line end; a block that ends within a line is continued by the next, and the bytes
  // after the last line feed are a line as they are.
  virtual void AddDataLines(std::string_view lines) = 0;
  // The same for bytes the job file holds already, at offset in the file open as descriptor
  // (readable, and only for this call): the window may read them from that file, through a
  // descriptor of its own, rather than keep a copy. The next job to that file is preceded by
  // a ClearData.
  virtual void AddDataLinesInFile(std::string_view lines, int descriptor, std::uint64_t offset) {
    (void)descriptor;
    (void)offset;
    AddDataLines(lines);
  }
  virtual void ClearData() = 0;
  virtual void ClearStatus() = 0;
  virtual void SetStateIcon(TStateIcon icon) = 0;
  // Locks or unlocks the address and port fields (disabled, read-only, focus moved off them).
  virtual void SetAddressLock(bool locked) = 0;
  // The settings store holds a new text for the setting: its field shows it.
  virtual void ShowSetting(TSetting setting, const std::string& text) = 0;
};

}  // namespace vantrel
