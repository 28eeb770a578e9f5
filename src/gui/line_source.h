// Where a line view's lines come from: the status log's lines in memory, or the data view's
// store on disk. Both tell a line's length and offsets without decoding more than asked.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

class TLineSource {
 public:
  virtual ~TLineSource() = default;

  virtual int LineCount() const = 0;
  // Lengths and offsets count UTF-16 code units of the decoded text (view_text.h), in which
  // every line is followed by "\r\n".
  virtual qsizetype LineLength(int index) const = 0;  // without line end
  // The characters [from, from + count) of a line, as far as it has them.
  virtual QString LineText(int index, qsizetype from, qsizetype count) const = 0;
  virtual std::string Line(int index) const = 0;      // raw bytes
  virtual qsizetype LineOffset(int index) const = 0;  // index in [0, LineCount()]
  // The line whose text or line end holds offset; LineCount() from CharacterCount() on.
  virtual int LineAtOffset(qsizetype offset) const = 0;
  virtual qsizetype CharacterCount() const = 0;
  // Where the text the next append brings in goes: the end, or within a last line that has
  // not ended yet, before the bytes of a character that has not come whole.
  virtual qsizetype AppendOffset() const { return CharacterCount(); }
  // The characters no append changes: all but those bytes, each shown as itself meanwhile.
  virtual qsizetype SettledCount() const { return CharacterCount(); }
  virtual qsizetype LongestLine() const = 0;  // characters, at least
  // The raw bytes, each line followed by CR LF, in blocks.
  virtual void WriteText(const std::function<void(std::string_view)>& write) const = 0;
  // The lines as they are now, to be read later on the GUI thread while this source goes
  // on; none where they are cheaper copied at once.
  virtual std::shared_ptr<const TLineSource> Frozen() const = 0;

  QString TextBetween(qsizetype from, qsizetype to) const;
};

// A line's bytes as the views show them (view_text.h).
QString ViewText(std::string_view bytes);

}  // namespace vantrel
