// TStringList, the list of text lines that the switch list extends, and its comparison.
#include "core/string_list.h"

#include <algorithm>

#include "core/errors.h"
#include "core/letter_case.h"

namespace vantrel {

namespace {

// Keeps a list of lines, optionally sorted, under a byte-wise comparison that is the same in every
// locale. CompareListStrings decides order and equality for Add, Sort and the name lookup, so the
// case setting changes all three together. While the list is sorted, Add finds its place by binary
// search, which works only if the lines are in the order of the current comparison; SetSorted and
// SetCaseSensitive therefore sort again when needed.
unsigned char CollationKey(char c, bool case_sensitive) {
  return static_cast<unsigned char>(case_sensitive ? c : UpperCaseAZ(c));
}

}  // namespace

// The first differing byte decides, and length only counts when the common part is equal. Ignoring
// case, "a" against "_" gives 65 - 95 = -30, so "a" comes first; respecting case it gives 97 - 95
// = 2, and "_" does.
int CompareListStrings(std::string_view a, std::string_view b, bool case_sensitive) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int difference = CollationKey(a[i], case_sensitive) - CollationKey(b[i], case_sensitive);
    if (difference != 0) {
      return difference;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

int TStringList::Add(std::string s) {
  if (!FSorted) {
    FStrings.push_back(std::move(s));
    return Count() - 1;
  }
  // Finds the first entry not less than s, which is either its equal or the place to insert. With
  // "A" and "C" held and case ignored, "b" goes in at 1, while "c" gives 1 and "C" stays as it is.
  const auto position =
      std::lower_bound(FStrings.begin(), FStrings.end(), s, [this](const std::string& entry, const std::string& line) {
        return CompareListStrings(entry, line, FCaseSensitive) < 0;
      });
  // Taken before the insert, which invalidates position.
  const int index = static_cast<int>(position - FStrings.begin());
  if (position == FStrings.end() || CompareListStrings(*position, s, FCaseSensitive) != 0) {
    FStrings.insert(position, std::move(s));
  }
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  FStrings.erase(FStrings.begin() + index);
}

// The reference points into the list; adding or deleting lines can invalidate it.
const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return FStrings[static_cast<std::size_t>(index)];
}

std::string TStringList::Names(int index) const {
  const std::string& entry = Strings(index);
  const std::size_t separator = entry.find('=');
  return separator == std::string::npos ? std::string() : entry.substr(0, separator);
}

// Searches line by line even in a sorted list, because whole lines are sorted, not names: "A-B=1"
// comes before "A=2", as "-" is below "=", though the name "A" alone would sort first.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& entry = FStrings[static_cast<std::size_t>(i)];
    const std::size_t separator = entry.find('=');
    if (separator != std::string::npos &&
        CompareListStrings(std::string_view(entry).substr(0, separator), name, FCaseSensitive) == 0) {
      return i;
    }
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  if (index < 0) {
    return std::string();
  }
  const std::string& entry = FStrings[static_cast<std::size_t>(index)];
  // IndexOfName only gives entries that have a "=", so find succeeds here. "A=b=c" gives "b=c".
  return entry.substr(entry.find('=') + 1);
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& entry : FStrings) {
    text += entry;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  // Runs before text is read, so text must not point into this list's own lines.
  Clear();
  text = text.substr(0, text.find('\0'));
  std::size_t position = 0;
  while (position < text.size()) {
    // For "a\r\n\nb" the ends are 1, 3 and 5, giving "a", an empty line and "b". Taking at most
    // one CR and then one LF per line keeps the empty line.
    const std::size_t end = std::min(text.find_first_of("\r\n", position), text.size());
    Add(std::string(text.substr(position, end - position)));
    position = end;
    if (position < text.size() && text[position] == '\r') {
      ++position;
    }
    if (position < text.size() && text[position] == '\n') {
      ++position;
    }
  }
}

void TStringList::SetSorted(bool value) {
  if (value && !FSorted) {
    Sort();
  }
  // Switching sorting off leaves the lines in their present order.
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) {
    return;
  }
  // Must be set before Sort, which compares by it.
  FCaseSensitive = value;
  if (FSorted) {
    Sort();
  }
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListError("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
  }
}

void TStringList::Sort() {
  // Stable, so lines that compare equal keep their relative order.
  std::stable_sort(FStrings.begin(), FStrings.end(), [this](const std::string& a, const std::string& b) {
    return CompareListStrings(a, b, FCaseSensitive) < 0;
  });
}

}  // namespace vantrel
