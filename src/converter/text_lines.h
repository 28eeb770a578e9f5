// Text as a line printer takes it: the characters it prints, line by line, page by page.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class TLineSink {
 public:
  virtual ~TLineSink() = default;
  // A line without control characters, tabs expanded, trailing blanks removed, as UTF-8;
  // cells is its width in character cells (an East Asian wide character takes two).
  virtual void Line(std::string_view text, int cells) = 0;
  // A form feed.
  virtual void PageEnd() = 0;
};

// UTF-8 text into lines, a piece at a time. A line feed, a carriage return alone and a form
// feed end a line; a backspace takes back the character before it, so that the one after it
// overstrikes; tabs stop every eight cells. Escape sequences (ANSI colours and cursor moves,
// PCL's and ISO 2022's) and all other controls, NUL included, are dropped, since a printer
// prints none of them.
class TTextLines {
 public:
  explicit TTextLines(TLineSink& sink) : FSink(sink) {}

  // utf8: valid UTF-8 once the pieces are put together.
  void Feed(std::string_view utf8);
  // Ends the last line.
  void Finish();

 private:
  enum class TEscape { None, Start, Parameterised, Value, Csi, Osc, OscEnd };

  void Character(char32_t code, std::string_view utf8);
  // Whether the character belongs to an escape sequence.
  bool InEscape(char32_t code);
  void Control(char32_t code);
  void EndLine();
  void TakeBack();

  TLineSink& FSink;
  std::string FLine;
  int FCells = 0;
  bool FCarriageReturn = false;
  TEscape FEscape = TEscape::None;
  std::string FCut;  // the start of a character cut off by the end of a piece
};

// The character of the valid UTF-8 sequence at utf8[at]; at moves past it.
char32_t NextCharacter(std::string_view utf8, std::size_t& at);

// The character cells a character takes: two for East Asian wide ones, none for combining marks.
int CharacterCells(char32_t code);

}  // namespace vantrel
