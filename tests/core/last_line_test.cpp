// The last line of a stream, as a status line shows it.
#include "core/last_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(LastLine, LastLineWithTextTrimmedAndCut) {
  const std::string long_line(250, 'x');
  // 199 bytes, then a two-byte character across the limit.
  const std::string cut_character = std::string(199, 'a') + "\xc3\xa4" + "zz";
  struct TCase {
    std::vector<std::string> Pieces;
    std::string Text;
  };
  const std::vector<TCase> cases{
      {{}, ""},
      {{"first\nsecond\n"}, "second"},
      {{"reason\n", "\n", "  \r\n"}, "reason"},
      {{"sp", "lit across ", "writes"}, "split across writes"},
      {{"done\nno line end"}, "no line end"},
      {{"  Error:\tbad\x1b[0m \r\n"}, "Error: bad [0m"},
      {{long_line + "\n"}, std::string(200, 'x')},
      {{long_line.substr(0, 120), long_line.substr(120)}, std::string(200, 'x')},
      {{cut_character}, std::string(199, 'a')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Pieces));
    TLastLine last;
    for (const std::string& piece : c.Pieces) {
      last.Append(piece);
    }
    EXPECT_EQ(last.Text(), c.Text);
  }
}

}  // namespace
}  // namespace vantrel
