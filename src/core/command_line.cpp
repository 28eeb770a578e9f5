// TCommandLine, the switch list: the process's arguments as name=value entries.
#include "core/command_line.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// Only a-z fold: a name and an argument must match alike in every locale, and letters
// with diacritics are left as they are.
std::string MatchingCopy(std::string_view text, bool case_sensitive) {
  std::string copy(text);
  if (!case_sensitive) {
    for (char& c : copy) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
  }
  return copy;
}

}  // namespace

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
  if (ArgumentCount() == 0) {
    Clear();
    return;
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    names.push_back(Names(i));
  }
  TStringList claimed;
  TStringList free;
  for (int i = 1; i <= ArgumentCount(); ++i) {
    const std::string argument = Argument(i);
    const std::string argument_match = MatchingCopy(argument, CaseSensitive());
    const auto claimer = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return !name.empty() && argument_match.starts_with(MatchingCopy(name, CaseSensitive()));
    });
    if (claimer != names.end()) {
      claimed.Add(*claimer + "=" + argument.substr(claimer->size()));
    } else {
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
