// The status view's lines: bytes kept in memory in large blocks, decoded when read as the data
// view decodes its own (view_text.h).
// Where the lines start in the decoded text is indexed the first time it is asked and kept
// up with appends, so a query decodes only the few lines it touches.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/line_source.h"

namespace vantrel {

class TMemoryLines : public TLineSource {
 public:
  void AppendLine(std::string_view line);  // bytes without line end

  int LineCount() const override { return static_cast<int>(FLines.size()); }
  qsizetype LineLength(int index) const override;
  QString LineText(int index, qsizetype from, qsizetype count) const override;
  std::string Line(int index) const override;
  qsizetype LineOffset(int index) const override;
  int LineAtOffset(qsizetype offset) const override;
  qsizetype CharacterCount() const override;
  qsizetype LongestLine() const override { return static_cast<qsizetype>(FLongestChars); }
  void WriteText(const std::function<void(std::string_view)>& write) const override;
  std::shared_ptr<const TLineSource> Frozen() const override { return nullptr; }

 private:
  // Where a line's bytes stand in its block.
  struct TLineSpan {
    const char* Data;
    std::uint32_t Length;
  };

  std::string_view Bytes(int index) const;
  void IndexLinesUpTo(int index) const;

  std::deque<TLineSpan> FLines;
  // The blocks single lines are gathered in; the last one takes the next line if it fits.
  std::vector<std::unique_ptr<std::string>> FBlocks;
  std::size_t FLongestChars = 0;

  // The offset of every kIndexStride-th line; FIndexedLines lines are summed up to
  // FIndexedLength.
  mutable std::vector<qsizetype> FStrideOffsets;
  mutable int FIndexedLines = 0;
  mutable qsizetype FIndexedLength = 0;
};

}  // namespace vantrel
