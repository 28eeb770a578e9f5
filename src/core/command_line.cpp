// TCommandLine, the switch list: the process's arguments as name=value entries.
#include "core/command_line.h"

#include <algorithm>
#include <utility>

#include "core/letter_case.h"

namespace vantrel {

// Rebuilds a sorted name=value list from the process's arguments, with the list itself serving as
// the store of known switch names. While Immediate is set, a new switch, a new free name or a
// deletion runs Parse at once; otherwise the change waits for the next Parse. The constructor does
// not call Parse, so the arguments show up only after the first such call.
TCommandLine::TCommandLine(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {
  SetSorted(true);
  SetCaseSensitive(false);
}

void TCommandLine::SetFreeName(std::string value) {
  FFreeName = std::move(value);
  if (FImmediate) {
    Parse();
  }
}

void TCommandLine::SetImmediate(bool value) {
  FImmediate = value;
  if (FImmediate) {
    Parse();
  }
}

void TCommandLine::AddSwitch(std::string name) {
  if (name.empty() || name.back() != '=') {
    name += '=';
  }
  Add(std::move(name));
  if (FImmediate) {
    Parse();
  }
}

std::string TCommandLine::ReadSwitch(std::string_view name, std::string default_value) const {
  std::string value = Values(name);
  return value.empty() ? default_value : value;
}

bool TCommandLine::HasSwitch(std::string_view name) const { return IndexOfName(name) >= 0; }

void TCommandLine::Parse() {
  // Without arguments the registered names go too, as no argument carries them.
  if (ArgumentCount() == 0) {
    Clear();
    return;
  }
  // Only a-z fold, so that names and arguments match alike in every locale.
  const auto matching_copy = [this](std::string_view text) {
    return CaseSensitive() ? std::string(text) : UpperCaseAZ(text);
  };
  struct TName {
    std::string Name;
    std::string Match;
  };
  // The names are copied out first because SetText at the end replaces the list they come from.
  std::vector<TName> names;
  names.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    std::string name = Names(i);
    // An empty name is a prefix of every argument and would claim them all.
    if (!name.empty()) {
      std::string match = matching_copy(name);
      names.push_back({std::move(name), std::move(match)});
    }
  }
  TStringList claimed;
  TStringList free;
  for (int i = 1; i <= ArgumentCount(); ++i) {
    const std::string argument = Argument(i);
    const std::string argument_match = matching_copy(argument);
    // The first match in list order wins, so the sorting decides when one name begins another.
    const auto claimer = std::find_if(names.begin(), names.end(),
                                      [&](const TName& name) { return argument_match.starts_with(name.Match); });
    if (claimer != names.end()) {
      // Folding keeps the length, so the name's size also cuts the unfolded argument: with /V
      // registered, /verbose gives /V=erbose.
      claimed.Add(claimer->Name + "=" + argument.substr(claimer->Name.size()));
    } else {
      // The number is the position among all arguments, claimed ones included: /v job.prn gives
      // Value2=job.prn.
      free.Add(FFreeName + std::to_string(i) + "=" + argument);
    }
  }
  // Through Add, so a line that holds a break becomes two entries and the claimed lines
  // win over equal free lines.
  SetText(claimed.Text() + free.Text());
}

void TCommandLine::Delete(int index) {
  TStringList::Delete(index);
  if (FImmediate) {
    Parse();
  }
}

std::string TCommandLine::Argument(int i) const {
  if (i < 1 || i > ArgumentCount()) {
    return std::string();
  }
  return FArguments[static_cast<std::size_t>(i - 1)];
}

}  // namespace vantrel
