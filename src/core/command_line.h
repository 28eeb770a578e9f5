// TCommandLine, the switch list: the process's arguments as name=value entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/string_list.h"

namespace vantrel {

// The caller registers switch names as prefixes ("/P:", "/V"). An argument that begins
// with a name in the list becomes that name's entry, /p:515 giving /P:=515; any other
// argument becomes the free entry Value<position>=<argument>. Names are matched with
// a-z folded to A-Z, unless CaseSensitive is set.
//
// The list is kept sorted, ignores case and drops lines that compare equal to one it
// holds. Every rebuild (Parse) starts again from the arguments and the names the list
// holds at that moment, so a switch an argument carries stays known through later
// registrations, and a registration no argument carries disappears.
class TCommandLine : public TStringList {
 public:
  // arguments: the process's arguments, argument 1 first, without the program path.
  explicit TCommandLine(std::vector<std::string> arguments);

  const std::string& FreeName() const { return FFreeName; }
  // Rebuilds when Immediate is set, even when the name does not change.
  void SetFreeName(std::string value);

  bool Immediate() const { return FImmediate; }
  // Setting true rebuilds, even when it was true already.
  void SetImmediate(bool value);

  // A name without a final "=" gets one: "/P:" and "/P:=" register the same entry.
  void AddSwitch(std::string name);
  // The switch's value, or default_value when it is empty or the switch is absent.
  std::string ReadSwitch(std::string_view name, std::string default_value) const;
  // Whether the list holds an entry of that name, given with an empty value or not.
  bool HasSwitch(std::string_view name) const;

  void Parse();

  // Rebuilds afterwards when Immediate is set, so a deleted switch entry's argument
  // comes back as a free entry. An index error leaves the list as it was.
  void Delete(int index) override;

 private:
  int ArgumentCount() const { return static_cast<int>(FArguments.size()); }
  // Argument i counts from 1; beyond the count it is empty.
  std::string Argument(int i) const;

  std::vector<std::string> FArguments;
  std::string FFreeName = "Value";
  bool FImmediate = true;
};

}  // namespace vantrel
