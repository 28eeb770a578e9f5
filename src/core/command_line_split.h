// SplitCommandLine: a process's command-line text cut into its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// For platforms that hand a process one command-line text instead of an argument
// vector. Gives the arguments after the program path, argument 1 first.
//
// Items are separated by characters with codes 1 to 32; a NUL ends the text. A pair of
// double quotes at the start of an item is skipped with the blanks after it, so "" gives
// no argument. Within an item a double quote opens a run, closed by the next double
// quote or the end of the text, in which blanks belong to the item; the quotes are
// dropped, and quoted and unquoted runs join into one item (/T:"C:\My Jobs\" is the one
// argument /T:C:\My Jobs\). There is no escape character, so a backslash before a quote
// is kept and the quote still counts. Bytes above 127 are ordinary characters, so a
// double-byte or UTF-8 character is never cut. An item that comes out empty, which only
// a lone double quote at the end of the text can give, is no argument.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace vantrel
