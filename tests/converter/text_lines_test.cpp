// Text as a printer takes it: the lines it prints, whatever the text's encoding and however
// it arrives in pieces.
#include "converter/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/text_encoding.h"
#include "converter/text_pdf.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

// Lines as "text/cells", a page end as "FF".
class TRecordedLines : public TLineSink {
 public:
  void Line(std::string_view text, int cells) override {
    // The cell count is recorded too, because it differs from the byte count: a euro sign is three
    // bytes but one cell.
    Got.push_back(std::string(text) + "/" + std::to_string(cells));
  }
  void PageEnd() override { Got.push_back("FF"); }
  std::vector<std::string> Got;
};

// Cuts the text into pieces of that many bytes, the last one shorter if need be. The piece must be
// above 0 for any text that is not empty, or the loop would not advance.
std::vector<std::string> LinesOf(const std::string& utf8, std::size_t piece) {
  TRecordedLines recorded;
  TTextLines lines(recorded);
  for (std::size_t at = 0; at < utf8.size(); at += piece) {
    lines.Feed(std::string_view(utf8).substr(at, piece));
  }
  lines.Finish();
  return recorded.Got;
}

TEST(TextLines, ControlsAndEscapesAsAPrinterTakesThem) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // In the second case tabs go to every eighth cell, so x, y and z stand in cells 0, 8 and 16, and
  // the blanks after z are dropped: 17 cells. In the last, two wide characters take 4 cells, the
  // blank 1, and e with its combining accent 1, which makes 6.
  const std::vector<TCase> cases{
      {"a\r\nb\rc\n", {"a/1", "b/1", "c/1"}},
      {"x\ty\tz   \n", {"x       y       z/17"}},
      {"Fehler_\b_ ok\b\b\n", {"Fehler_/7"}},
      {"\xc3\xa4\b\xe2\x82\xac\n", {"\xe2\x82\xac/1"}},
      {"eins\fzwei\f", {"eins/4", "FF", "zwei/4", "FF"}},
      {"\f\f", {"FF", "FF"}},
      {"nul\0l\x1a\x7f\xc2\x85\n"s, {"null/4"}},
      // ANSI colours and cursor moves, an unclosed title ended by the line, PCL commands with
      // combined parameters, ISO 2022 designations, and a lone escape before a line feed.
      {"\x1b[1;31mrot\x1b[0m \x1b[2K\x1b]0;Titel\x07ok \x1b]8;;x\nneu\n", {"rot ok/6", "neu/3"}},
      {"\x1b"
       "E\x1b&l0o66P\x1b(s0p12.00h10v0s0b3T\x1b(8UText\x1b$B\x1b(B\x1b\n",
       {"Text/4"}},
      {"\x1b"
       "ab\x1b\x1b[mc\n",
       {"bc/2"}},
      {"\xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81\n", {"\xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81/6"}},
  };
  for (const TCase& c : cases) {
    // Byte by byte, the cuts fall inside CR LF pairs, UTF-8 characters and escape sequences, so
    // state has to carry over from one Feed to the next.
    for (const std::size_t piece : {c.Text.size(), std::size_t{1}}) {
      SCOPED_TRACE(::testing::PrintToString(c.Text) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(LinesOf(c.Text, piece), c.Lines);
    }
  }
}

TEST(TextEncoding, DecodedInPiecesAsWhole) {
  struct TCase {
    std::string Bytes, Encoding, Utf8;
  };
  // The surrogate pair D83D DE00 stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0
  // 9F 98 80 in UTF-8.
  const std::vector<TCase> cases{
      {"\xef\xbb\xbf"
       "a\xe2\x82\xac",
       "UTF-8", "a\xe2\x82\xac"},
      {"\x80 \x84\x93 \x96", "CP1252", "\xe2\x82\xac \xe2\x80\x9e\xe2\x80\x9c \xe2\x80\x93"},
      {"\xff\xfe\xac\x20"
       "a\0"s,
       "UTF-16",
       "\xe2\x82\xac"
       "a"},
      {"\xfe\xff\xd8\x3d\xde\x00\0a"s, "UTF-16",
       "\xf0\x9f\x98\x80"
       "a"},
      // An unpaired surrogate and a byte missing at the end.
      {"\xff\xfe\x00\xdc"
       "a\0b"s,
       "UTF-16",
       "\xef\xbf\xbd"
       "a\xef\xbf\xbd"},
  };
  for (const TCase& c : cases) {
    for (const std::size_t piece : {c.Bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(c.Encoding + " " + ::testing::PrintToString(c.Bytes) + " in pieces of " + std::to_string(piece));
      TTextDecoder decoder(c.Encoding);
      std::string utf8;
      for (std::size_t at = 0; at < c.Bytes.size(); at += piece) {
        decoder.Decode(std::string_view(c.Bytes).substr(at, piece), utf8);
      }
      // Only here can the decoder know that no more bytes come: the lone b that ends the last case
      // is half a UTF-16 unit and becomes the replacement character.
      decoder.Finish(utf8);
      EXPECT_EQ(utf8, c.Utf8);
    }
  }
}

TEST(TextGeometry, ClassicPageFitsAndWideReportsShrinkToABound) {
  struct TCase {
    std::string Paper;
    int Widest, Columns, Rows;
    double CellWidth;
  };
  // Twelve cells still get 80 columns, and 500 stop at 160. Letter's cell is narrower than A4's
  // because 66 lines at 12 points would take all of its 792; at 7.04 the pitch is about 11.73 and
  // they take some 774.
  const std::vector<TCase> cases{
      {"a4", 12, 80, 68, 7.2},     {"a4", 80, 80, 68, 7.2},     {"letter", 80, 80, 66, 7.04},
      {"a4", 132, 132, 113, 4.37}, {"a4", 500, 160, 137, 3.61},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Paper + " " + std::to_string(c.Widest));
    const TTextGeometry geometry = TextGeometry(*PaperNamed(c.Paper), c.Widest);
    EXPECT_EQ(geometry.Columns, c.Columns);
    EXPECT_EQ(geometry.Rows, c.Rows);
    // The expected widths are rounded to two decimals, hence the tolerance.
    EXPECT_NEAR(geometry.CellWidth, c.CellWidth, 0.01);
    // Cells shrink in both directions alike, keeping the proportions of a 7.2 by 12 point cell.
    EXPECT_NEAR(geometry.LinePitch / geometry.CellWidth, 12.0 / 7.2, 1e-9);
    EXPECT_GE(geometry.Rows, 66);
  }
}

}  // namespace
}  // namespace vantrel
