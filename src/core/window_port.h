// What a job or an apply does to the window, as an interface the front ends implement.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The four setting fields, by the names the window gives them.
enum class TSettingField {
  Edit3,      // IP-Address
  MaskEdit2,  // Port: seven positions, written right-aligned, read back with a blank per empty position
  Edit2,      // Run, the converter program
  Edit1,      // Temp., the directory for job files
};

// Every call may come from any thread. Changes are carried out in the order they were made
// and the caller never waits for them; reads give the field's current text at once.
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Adds one block of lines to the status log; a block is never split by another.
  virtual void AddStatusLines(std::vector<std::string> lines) = 0;
  // Appends lines of the current job to the data view. Each line ends with a line feed, and
  // one carriage return before it belongs to the line end; a last line without a line
  // feed is taken as it is. ForEachDataLine cuts the text this way.
  virtual void AddDataLines(std::string_view lines) = 0;
  virtual void ClearData() = 0;
  virtual void ClearStatus() = 0;
  // 0 idle, 1 receiving, 2 converter starting.
  virtual void SetStateIcon(int index) = 0;
  // Locks or unlocks the two address fields (disabled, read-only, focus moved off them).
  virtual void SetAddressLock(bool locked) = 0;

  virtual std::string ReadField(TSettingField field) = 0;
  virtual void WriteField(TSettingField field, const std::string& text) = 0;
};

// Calls line for every line of a text given to AddDataLines.
void ForEachDataLine(std::string_view lines, const std::function<void(std::string_view)>& line);

}  // namespace vantrel
