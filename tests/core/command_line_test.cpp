// Tests of the switch list, the string list under it and the command-line text split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/command_line_split.h"
#include "core/errors.h"
#include "core/string_list.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Follows arguments from raw command-line text to the values a program reads back.
// SplitCommandLine drops the program path and cuts the rest into arguments, which TCommandLine
// keeps and matches against the registered switches. A claimed argument becomes a line of switch
// name, "=" and remainder; an unclaimed one gets a free name with its position, such as Value3.
// The lines live in a sorted string list, so most checks compare its whole content: the order
// decides which of two values is read.
const Lines kProgramSwitches = {"/I:", "/P:", "/T:", "/R:", "/V", "/?", "/h", "/H"};

// Copies the lines in list order, so one comparison covers content, count and order, and a failure
// prints them all.
Lines Entries(const TStringList& list) {
  Lines entries;
  for (int i = 0; i < list.Count(); ++i) {
    entries.push_back(list[i]);
  }
  return entries;
}

// Reduces a comparison result to -1, 0 or 1, because the tests rely on its sign and not its size:
// -7 gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Ignoring case, "a" counts as 0x41 and precedes "B" (0x42); with case it is 0x61 and follows.
// 0xE4 and 0xC4 are not folded onto each other, and as unsigned bytes both rank above the ASCII
// letters.
TEST(CompareListStringsTest, FoldsOnlyAsciiLettersAndOrdersByUnsignedByte) {
  struct Case {
    std::string a;
    std::string b;
    bool case_sensitive;
    int sign;
  };
  const Case cases[] = {
      {"/p:515", "/P:515", false, 0},
      {"/p:515", "/P:515", true, 1},
      {"a", "B", false, -1},
      {"a", "B", true, 1},
      {"/P:", "/P:=", false, -1},
      // Letters fold to upper case, so "_" (0x5F) ranks after every letter.
      {"_", "z", false, 1},
      {"\xE4", "\xC4", false, 1},
      {"\xE4", "z", false, 1},
      {"", "", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareListStrings(c.a, c.b, c.case_sensitive)), c.sign)
        << '"' << c.a << "\" vs \"" << c.b << "\" case_sensitive=" << c.case_sensitive;
    // Swapping the operands must mirror the sign, as sorting and searching depend on a consistent
    // order.
    EXPECT_EQ(Sign(CompareListStrings(c.b, c.a, c.case_sensitive)), -c.sign);
  }
}

TEST(TStringListTest, SortedListInsertsInOrderIgnoresEqualLinesAndFindsNames) {
  TStringList list;
  list.SetSorted(true);
  EXPECT_EQ(list.Add("b=2"), 0);
  EXPECT_EQ(list.Add("plain"), 1);
  EXPECT_EQ(list.Add("A=1"), 0);
  // "=" is 0x3D and sorts before the letters, so this line moves to the front and shifts the
  // others by one.
  EXPECT_EQ(list.Add("=empty name"), 0);
  EXPECT_EQ(list.Add("a=3"), 2);
  // Equal to "b=2" when case is ignored, so nothing is inserted and the index of the existing line
  // comes back.
  EXPECT_EQ(list.Add("B=2"), 3);
  EXPECT_EQ(Entries(list), (Lines{"=empty name", "A=1", "a=3", "b=2", "plain"}));

  // A line without "=" has an empty name, yet a search for its text as a name finds nothing.
  EXPECT_EQ(list.Names(4), "");
  // Both "A=1" and "a=3" match; the first one in list order is given.
  EXPECT_EQ(list.IndexOfName("a"), 1);
  EXPECT_EQ(list.Values("B"), "2");
  EXPECT_EQ(list.IndexOfName(""), 0);
  EXPECT_EQ(list.IndexOfName("plain"), -1);
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.Text(), "=empty name\r\nA=1\r\na=3\r\nb=2\r\nplain\r\n");

  TStringList unsorted;
  unsorted.SetText("b\nA\nB\na");
  unsorted.SetSorted(true);
  // Sorting lines already present drops no equal ones. Here equals also keep their earlier order,
  // "b" before "B".
  EXPECT_EQ(Entries(unsorted), (Lines{"A", "a", "b", "B"}));

  // The existing lines must fit the new order too. "B=2" now differs from "b=2", and capitals
  // (0x42) come before small letters (0x61).
  list.SetCaseSensitive(true);
  list.Add("B=2");
  EXPECT_EQ(Entries(list), (Lines{"=empty name", "A=1", "B=2", "a=3", "b=2", "plain"}));
  EXPECT_EQ(list.IndexOfName("b"), 4);
}

TEST(TStringListTest, TextWriteCutsLinesAtEachBreak) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // CR LF is one break, while LF CR is two and leaves an empty line between. A break ends a line,
  // so a final one adds no empty line, and a NUL ends the whole text.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\nb\0c\nd"s, {"a", "b"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    // Must be gone afterwards: SetText replaces the content and does not append.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Entries(list), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(TStringListTest, DeleteOutsideTheListRaisesAndChangesNothing) {
  TStringList list;
  list.SetText("a\nb");
  // One below the first valid index and one past the last, as two lines have the indexes 0 and 1.
  for (int index : {-1, 2}) {
    try {
      list.Delete(index);
      // Unlike FAIL, this does not leave the test, so the second index is still tried.
      ADD_FAILURE() << "no error for index " << index;
    } catch (const EListError& error) {
      EXPECT_EQ(error.what(), "Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
    }
    EXPECT_EQ(Entries(list), (Lines{"a", "b"}));
  }
  list.Delete(0);
  EXPECT_EQ(Entries(list), (Lines{"b"}));
}

TEST(TCommandLineTest, WorkedExampleListAfterEachRegistration) {
  const Lines all_free = {"Value1=/p:515", "Value2=/Verbose", "Value3=readme.txt"};
  // "/p:515" is claimed although the switch is written "/P:". The free names count argument
  // positions, so readme.txt stays Value3 and does not move up.
  const Lines port = {"/P:=515", "Value2=/Verbose", "Value3=readme.txt"};
  const Lines port_verbose = {"/P:=515", "/V=erbose", "Value3=readme.txt"};
  const struct {
    const char* name;
    Lines entries;
  } steps[] = {
      {"/I:", all_free},    {"/P:", port},        {"/T:", port},        {"/R:", port},
      {"/V", port_verbose}, {"/?", port_verbose}, {"/h", port_verbose}, {"/H", port_verbose},
  };

  TCommandLine switches({"/p:515", "/Verbose", "readme.txt"});
  for (const auto& step : steps) {
    // With immediate rebuilding, the list is already up to date after each call. A switch that
    // matches no argument leaves no line behind.
    switches.AddSwitch(step.name);
    EXPECT_EQ(Entries(switches), step.entries) << "after registering " << step.name;
  }

  EXPECT_EQ(switches.ReadSwitch("/P:", "9100"), "515");
  for (const char* name : {"/I:", "/T:", "/R:"}) {
    EXPECT_EQ(switches.ReadSwitch(name, "default"), "default") << name;
  }
  EXPECT_TRUE(switches.HasSwitch("/V"));
  for (const char* name : {"/?", "/h", "/H"}) {
    EXPECT_FALSE(switches.HasSwitch(name)) << name;
  }
}

TEST(TCommandLineTest, ArgumentsAgainstRegisteredSwitches) {
  struct Query {
    std::string name;
    std::string read;  // ReadSwitch with the default "default"
    // Not the same as having a value: "/P:" given alone is present but empty, so HasSwitch is true
    // while ReadSwitch still returns the default.
    bool has;
  };
  struct Case {
    const char* label;
    Lines arguments;
    Lines entries;
    std::vector<Query> queries;
    // Used by the cases that do not name their own switches.
    Lines switches = kProgramSwitches;
  };
  // Values sort as text, so "/P:=515" comes before "/P:=9100" and is read whichever was given
  // first. Free names take part in matching as well: of "x" and "Value1abc", the first becomes
  // Value1=x, and on a later registration the second begins with Value1 and turns into Value1=abc.
  const Case cases[] = {
      {.label = "no arguments",
       .arguments = {},
       .entries = {},
       .queries = {{"/I:", "default", false},
                   {"/P:", "default", false},
                   {"/T:", "default", false},
                   {"/R:", "default", false},
                   {"/V", "default", false},
                   {"/?", "default", false},
                   {"/h", "default", false},
                   {"/H", "default", false}}},
      {.label = "name as registered, value as given",
       .arguments = {"/p:515", "/r:Ps2Pdf.BAT"},
       .entries = {"/P:=515", "/R:=Ps2Pdf.BAT"},
       .queries = {{"/P:", "515", true}, {"/r:", "Ps2Pdf.BAT", true}}},
      {.label = "switch without a value",
       .arguments = {"/P:"},
       .entries = {"/P:="},
       .queries = {{"/P:", "default", true}}},
      {.label = "two values, the one sorting first is read",
       .arguments = {"/P:9100", "/P:515"},
       .entries = {"/P:=515", "/P:=9100"},
       .queries = {{"/P:", "515", true}}},
      {.label = "two values in the other order",
       .arguments = {"/P:515", "/P:9100"},
       .entries = {"/P:=515", "/P:=9100"},
       .queries = {{"/P:", "515", true}}},
      {.label = "values equal but for case: the first stays",
       .arguments = {"/R:abc", "/R:ABC"},
       .entries = {"/R:=abc"},
       .queries = {{"/R:", "abc", true}}},
      {.label = "prefix match",
       .arguments = {"/Verbose"},
       .entries = {"/V=erbose"},
       .queries = {{"/V", "erbose", true}, {"/v", "erbose", true}}},
      {.label = "lower-case switch", .arguments = {"/v"}, .entries = {"/V="}, .queries = {{"/V", "default", true}}},
      {.label = "/help claimed by the help switches",
       .arguments = {"/help"},
       .entries = {"/H=elp"},
       .queries = {{"/h", "elp", true}, {"/H", "elp", true}, {"/?", "default", false}}},
      {.label = "/h alone, then /H registered",
       .arguments = {"/h"},
       .entries = {"/h="},
       .queries = {{"/h", "default", true}, {"/H", "default", true}}},
      {.label = "a name ends at the first =",
       .arguments = {"/R:a=b"},
       .entries = {"/R:=a=b"},
       .queries = {{"/R:", "a=b", true}}},
      {.label = "free entries numbered by position",
       .arguments = {"/p:515", "/V", "readme.txt"},
       .entries = {"/P:=515", "/V=", "Value3=readme.txt"},
       .queries = {{"Value3", "readme.txt", true}, {"Value1", "default", false}}},
      {.label = "argument beginning with a free entry's name",
       .arguments = {"x", "Value1abc"},
       .entries = {"Value1=abc", "Value1=x"},
       .queries = {{"Value1", "abc", true}, {"Value2", "default", false}}},
      {.label = "a claimed line wins over a free line equal to it",
       .arguments = {"=X", "value1=x"},
       .entries = {"Value1==x"},
       .queries = {{"Value1", "=x", true}}},
      {.label = "line break in an argument",
       .arguments = {"a\r\nb"},
       .entries = {"b", "Value1=a"},
       .queries = {{"Value1", "a", true}, {"b", "default", false}}},
      {.label = "letters with diacritics keep their case",
       .arguments = {"/\xE4x", "/\xC4y"},
       .entries = {"/\xC4=y", "Value1=/\xE4x"},
       .queries = {{"/\xC4", "y", true}, {"/\xE4", "default", false}},
       .switches = {"/\xC4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TCommandLine switches(c.arguments);
    for (const std::string& name : c.switches) {
      // Registers one at a time, as the order counts: a rebuild starts from the lines the previous
      // one left.
      switches.AddSwitch(name);
    }
    EXPECT_EQ(Entries(switches), c.entries);
    for (const Query& query : c.queries) {
      EXPECT_EQ(switches.ReadSwitch(query.name, "default"), query.read) << query.name;
      EXPECT_EQ(switches.HasSwitch(query.name), query.has) << query.name;
    }
  }
}

TEST(TCommandLineTest, QuotedPathWithBlanksAfterSwitchIsOneValue) {
  // The backslash before the closing quote belongs to the path and does not escape the quote;
  // otherwise /v would be swallowed into the value.
  TCommandLine switches(SplitCommandLine(R"(C:\Vantrel\vantrel.exe /T:"C:\Print Jobs\" /v)"));
  for (const std::string& name : kProgramSwitches) {
    switches.AddSwitch(name);
  }
  EXPECT_EQ(switches.ReadSwitch("/T:", "default"), R"(C:\Print Jobs\)");
  EXPECT_TRUE(switches.HasSwitch("/V"));
  // One line for /T: and one for /V, so the blank in the path did not cut it in two.
  EXPECT_EQ(switches.Count(), 2);
}

TEST(TCommandLineTest, RegistrationsGatherUntilImmediateIsSet) {
  TCommandLine switches({"/p:515", "x"});
  switches.SetImmediate(false);
  switches.AddSwitch("/I:");
  switches.AddSwitch("/P:");
  // Names the same switch as the line above, since a "=" already there is not doubled. The
  // gathered list holds it once.
  switches.AddSwitch("/P:=");
  EXPECT_EQ(Entries(switches), (Lines{"/I:=", "/P:="}));
  // While gathering, HasSwitch reports registered names, not given arguments: no argument begins
  // with /I:. The gathered lines are empty, so ReadSwitch returns the default.
  EXPECT_TRUE(switches.HasSwitch("/I:"));
  EXPECT_TRUE(switches.HasSwitch("/P:"));
  EXPECT_EQ(switches.ReadSwitch("/P:", "9100"), "9100");

  // Turning it on rebuilds at once: /I: matches nothing and vanishes, /P: takes its value, and the
  // free argument appears.
  switches.SetImmediate(true);
  EXPECT_EQ(Entries(switches), (Lines{"/P:=515", "Value2=x"}));
}

TEST(TCommandLineTest, WritingFreeNameRebuilds) {
  TCommandLine switches({"a", "/p:1", "b"});
  switches.AddSwitch("/P:");
  switches.SetFreeName("Arg");
  EXPECT_EQ(Entries(switches), (Lines{"/P:=1", "Arg1=a", "Arg3=b"}));

  // Added straight to the list, not to the arguments, so the next rebuild drops it. Writing the
  // free name triggers that rebuild even when the name is unchanged.
  switches.Add("stray");
  switches.SetFreeName("Arg");
  EXPECT_EQ(Entries(switches), (Lines{"/P:=1", "Arg1=a", "Arg3=b"}));

  switches.SetImmediate(false);
  // With immediate off, the new name leaves the present lines as they are.
  switches.SetFreeName("Value");
  EXPECT_EQ(Entries(switches), (Lines{"/P:=1", "Arg1=a", "Arg3=b"}));
}

TEST(TCommandLineTest, DeleteRebuildsFromTheNamesLeft) {
  TCommandLine switches({"/p:515", "x"});
  switches.AddSwitch("/P:");
  ASSERT_EQ(Entries(switches), (Lines{"/P:=515", "Value2=x"}));

  // Removes a line, not the argument behind it: "x" is still unclaimed, so the rebuild brings
  // Value2 back.
  switches.Delete(1);
  EXPECT_EQ(Entries(switches), (Lines{"/P:=515", "Value2=x"}));

  // This line carried the registration of /P:, so without it the argument falls back to a free
  // name.
  switches.Delete(0);
  EXPECT_EQ(Entries(switches), (Lines{"Value1=/p:515", "Value2=x"}));

  switches.SetImmediate(false);
  // Without immediate rebuilding the deleted line stays away.
  switches.Delete(0);
  EXPECT_EQ(Entries(switches), (Lines{"Value2=x"}));
}

TEST(TCommandLineTest, DeleteOutsideTheListRaisesWithoutRebuilding) {
  TCommandLine switches({"x"});
  switches.AddSwitch("/P:");
  // Serves as a marker: a rebuild would remove it, so finding it afterwards shows that the failed
  // Delete did not start one.
  switches.Add("stray");
  try {
    switches.Delete(2);
    ADD_FAILURE() << "no error";
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), "Listenindex überschreitet das Maximum (2)");
  }
  EXPECT_EQ(Entries(switches), (Lines{"stray", "Value1=x"}));
}

TEST(TCommandLineTest, CaseSensitiveListMatchesNamesExactly) {
  TCommandLine switches({"/p:515", "/P:9100"});
  switches.SetCaseSensitive(true);
  switches.AddSwitch("/P:");
  // With case respected, /p:515 does not match and stays free under its position, 1.
  EXPECT_EQ(Entries(switches), (Lines{"/P:=9100", "Value1=/p:515"}));
  EXPECT_FALSE(switches.HasSwitch("/p:"));
}

TEST(SplitCommandLineTest, CutsTextIntoArguments) {
  struct Case {
    const char* label;
    std::string text;
    Lines arguments;
  };
  // Characters up to the blank separate arguments, so 0x1F does and 0x7F does not. Quotes only
  // switch this off and are removed themselves, so runs that touch join: ab"c d"ef"g" gives one
  // argument. Items left empty are dropped, and NUL ends the text even inside quotes.
  const Case cases[] = {
      {"empty text", "", {}},
      {"program path only", "vantrel.exe", {}},
      {"quoted program path with blanks", R"("C:\Program Files\Vantrel\vantrel.exe" /V)", {"/V"}},
      {"quoted path after a switch, final backslash",
       R"(v.exe /T:"C:\Print Jobs\" /P:9100)",
       {R"(/T:C:\Print Jobs\)", "/P:9100"}},
      {"empty quoted items", R"(v.exe "" a ""  "" b "")", {"a", "b"}},
      {"empty quotes opening an item", R"(v.exe ""abc)", {"abc"}},
      {"empty quotes within an item", R"(v.exe a""b)", {"ab"}},
      {"quoted and unquoted runs join", R"(v.exe ab"c d"ef"g")", {"abc defg"}},
      {"control characters separate, DEL does not",
       "v.exe\ta\x01"
       "b\x1f"
       "c \x7f \r\nd",
       {"a", "b", "c", "\x7f", "d"}},
      {"unterminated quote runs to the end", R"(v.exe /R:"C:\Ghost Script\ps2pdf)", {R"(/R:C:\Ghost Script\ps2pdf)"}},
      {"lone quote at the end", R"(v.exe a ")", {"a"}},
      {"backslash before a quote is no escape", R"(v.exe a\"b c" d)", {R"(a\b c)", "d"}},
      {"line break inside quotes", "v.exe \"a\r\nb\" c", {"a\r\nb", "c"}},
      {"bytes above 127 are ordinary", "v.exe \xE4\xA0x \xC3\xA9", {"\xE4\xA0x", "\xC3\xA9"}},
      {"NUL ends the text", "v.exe a\0b c"s, {"a"}},
      {"NUL inside quotes ends the text", "v.exe \"a\0b\" c"s, {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.arguments) << c.label;
  }
}

}  // namespace
}  // namespace vantrel
