// The characters of a text a printer prints, in lines.
#include "converter/text_lines.h"

#include <glib.h>

namespace vantrel {

namespace {

constexpr int kTabWidth = 8;
constexpr char32_t kEscape = 0x1B;

std::size_t SequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

}  // namespace

char32_t NextCharacter(std::string_view utf8, std::size_t& at) {
  const std::size_t length = SequenceLength(utf8[at]);
  const auto lead = static_cast<unsigned char>(utf8[at]);
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t offset = 1; offset < length; ++offset) {
    code = (code << 6) | (static_cast<unsigned char>(utf8[at + offset]) & 0x3F);
  }
  at += length;
  return code;
}

int CharacterCells(char32_t code) {
  if (code < 0x300) {
    return 1;
  }
  if (g_unichar_iszerowidth(code)) {
    return 0;
  }
  return g_unichar_iswide(code) ? 2 : 1;
}

void TTextLines::Feed(std::string_view utf8) {
  // A character the piece cuts off is completed by the next.
  if (!FCut.empty()) {
    std::size_t taken = 0;
    while (taken < utf8.size() && (static_cast<unsigned char>(utf8[taken]) & 0xC0) == 0x80 &&
           FCut.size() < SequenceLength(FCut[0])) {
      FCut += utf8[taken++];
    }
    utf8.remove_prefix(taken);
    if (FCut.size() < SequenceLength(FCut[0]) && utf8.empty()) {
      return;
    }
    const std::string cut = std::move(FCut);
    FCut.clear();
    std::size_t at = 0;
    Character(NextCharacter(cut, at), cut);
  }
  for (std::size_t at = 0; at < utf8.size();) {
    const char byte = utf8[at];
    // Plain printable ASCII, most of any text, goes straight into the line.
    if (byte >= 0x20 && byte < 0x7F && FEscape == TEscape::None && !FCarriageReturn) {
      FLine += byte;
      ++FCells;
      ++at;
      continue;
    }
    if (at + SequenceLength(byte) > utf8.size()) {
      FCut.assign(utf8.substr(at));
      return;
    }
    const std::size_t start = at;
    const char32_t code = NextCharacter(utf8, at);
    Character(code, utf8.substr(start, at - start));
  }
}

void TTextLines::Finish() {
  if (FCarriageReturn || !FLine.empty()) {
    EndLine();
  }
  FCarriageReturn = false;
}

void TTextLines::Character(char32_t code, std::string_view utf8) {
  if (FCarriageReturn) {
    FCarriageReturn = false;
    EndLine();
    if (code == '\n') {
      return;
    }
  }
  if (InEscape(code)) {
    return;
  }
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
    Control(code);
    return;
  }
  FLine += utf8;
  FCells += CharacterCells(code);
}

bool TTextLines::InEscape(char32_t code) {
  const TEscape escape = FEscape;
  FEscape = TEscape::None;
  switch (escape) {
    case TEscape::None:
      if (code == kEscape) {
        FEscape = TEscape::Start;
        return true;
      }
      return false;
    case TEscape::Start:
      if (code == '[') {
        FEscape = TEscape::Csi;
      } else if (code == ']') {
        FEscape = TEscape::Osc;
      } else if (code >= 0x21 && code <= 0x2F) {
        // PCL's parameterised commands (ESC & l 1 O, ESC ( s 3 B, ESC ( 8 U) and ISO 2022's
        // character set designations (ESC $ B, ESC ( B) share this form.
        FEscape = TEscape::Parameterised;
      } else if (code < 0x30 || code > 0x7E) {
        // Not a sequence after all: the character is taken as it is.
        return InEscape(code);
      }
      return true;
    case TEscape::Parameterised:
      if (code >= 0x60 && code <= 0x7E) {
        FEscape = TEscape::Value;
        return true;
      }
      [[fallthrough]];
    case TEscape::Value:
      if ((code >= '0' && code <= '9') || code == '.' || code == '+' || code == '-' || (code >= 0x60 && code <= 0x7E)) {
        FEscape = TEscape::Value;
        return true;
      }
      // An upper-case letter ends the command; anything else was not part of it.
      return (code >= 0x40 && code <= 0x5E) || InEscape(code);
    case TEscape::Csi:
      if (code >= 0x20 && code <= 0x3F) {
        FEscape = TEscape::Csi;
        return true;
      }
      return (code >= 0x40 && code <= 0x7E) || InEscape(code);
    case TEscape::Osc:
    case TEscape::OscEnd:
      // A title or link, ended by BEL or ESC \; a line end ends it too, so that a sequence
      // never closed cannot take the rest of the text with it.
      if (code == '\n' || code == '\r' || code == '\f') {
        return false;
      }
      if (code == 0x07 || (escape == TEscape::OscEnd && code == '\\')) {
        return true;
      }
      FEscape = code == kEscape ? TEscape::OscEnd : TEscape::Osc;
      return true;
  }
  return false;
}

void TTextLines::Control(char32_t code) {
  switch (code) {
    case '\n':
      EndLine();
      break;
    case '\r':
      FCarriageReturn = true;
      break;
    case '\f':
      if (!FLine.empty()) {
        EndLine();
      }
      FLine.clear();
      FCells = 0;
      FSink.PageEnd();
      break;
    case '\t':
      do {
        FLine += ' ';
        ++FCells;
      } while (FCells % kTabWidth != 0);
      break;
    case '\b':
      TakeBack();
      break;
    default:
      break;
  }
}

void TTextLines::EndLine() {
  const std::size_t end = FLine.find_last_not_of(' ');
  const std::size_t blanks = end == std::string::npos ? FLine.size() : FLine.size() - end - 1;
  FLine.resize(FLine.size() - blanks);
  FSink.Line(FLine, FCells - static_cast<int>(blanks));
  FLine.clear();
  FCells = 0;
}

void TTextLines::TakeBack() {
  std::size_t start = FLine.size();
  while (start > 0 && (static_cast<unsigned char>(FLine[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) {
    return;
  }
  --start;
  std::size_t at = start;
  FCells -= CharacterCells(NextCharacter(FLine, at));
  FLine.resize(start);
}

}  // namespace vantrel
