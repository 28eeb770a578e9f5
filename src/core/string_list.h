// TStringList, the list of text lines that the switch list extends, and its comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The list's collation. Ignoring case, the letters a-z compare as A-Z; every other
// byte, letters with diacritics included, compares by its unsigned value. Respecting
// case, all bytes compare by their unsigned value. A text that is a prefix of another
// sorts first. Gives a negative number, 0 or a positive number as a sorts before, with
// or after b. The platform's locale collation is not used, so that the order of a list
// is the same on every machine and in every locale.
int CompareListStrings(std::string_view a, std::string_view b, bool case_sensitive);

// An ordered list of lines, optionally kept sorted. Lines of the form name=value can be
// looked up by name. A sorted list ignores a line that compares equal to one it holds.
class TStringList {
 public:
  TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;
  virtual ~TStringList() = default;

  int Count() const { return static_cast<int>(FStrings.size()); }

  // Gives the index of the new line; in a sorted list that already holds an equal line,
  // the index of that line, and nothing is added.
  int Add(std::string s);

  // Raises EListError for an index outside 0..Count-1, before anything changes.
  virtual void Delete(int index);

  void Clear() { FStrings.clear(); }

  // Raises EListError for an index outside 0..Count-1.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }

  // The text of entry index before its first "="; empty when it has no "=".
  std::string Names(int index) const;
  // The first entry in list order that has a "=" and whose name compares equal to name;
  // -1 when there is none.
  int IndexOfName(std::string_view name) const;
  // The text after the first "=" of the entry IndexOfName finds; empty when none.
  std::string Values(std::string_view name) const;

  // Every line followed by CR LF, the last one too.
  std::string Text() const;
  // Empties the list and adds every line of text with Add. CR, LF and CR LF each end a
  // line; a NUL ends the text; a break at the very end gives no empty last line.
  void SetText(std::string_view text);

  bool Sorted() const { return FSorted; }
  // Switching sorting on sorts the lines present; lines that compare equal all stay.
  void SetSorted(bool value);

  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison; lines that now compare
  // equal all stay.
  void SetCaseSensitive(bool value);

 private:
  void CheckIndex(int index) const;
  void Sort();

  std::vector<std::string> FStrings;
  bool FSorted = false;
  bool FCaseSensitive = false;
};

}  // namespace vantrel
