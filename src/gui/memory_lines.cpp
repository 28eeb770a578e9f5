// Lines in memory: block storage and the offset index.
#include "gui/memory_lines.h"

#include <algorithm>

#include "gui/view_text.h"

namespace vantrel {

namespace {

// Single lines are gathered in blocks of this size.
constexpr std::size_t kBlockSize = std::size_t{64} << 10;
// Every this many lines the index keeps where a line starts; the lines between are summed
// when asked. Small enough to sum quickly, large enough to cost little beside the lines.
constexpr int kIndexStride = 64;
constexpr qsizetype kLineBreakLength = 2;

}  // namespace

void TMemoryLines::AppendLine(std::string_view line) {
  if (FBlocks.empty() || FBlocks.back()->capacity() - FBlocks.back()->size() < line.size()) {
    // Reserved once and never grown beyond, so the lines already in it stay where they are.
    FBlocks.push_back(std::make_unique<std::string>());
    FBlocks.back()->reserve(std::max(kBlockSize, line.size()));
  }
  std::string& block = *FBlocks.back();
  const std::size_t offset = block.size();
  block.append(line);
  FLines.push_back({block.data() + offset, static_cast<std::uint32_t>(line.size())});
  // A line has no more characters than bytes, so most lines need no counting.
  if (line.size() > FLongestChars) {
    FLongestChars = std::max(FLongestChars, TextUnits(line));
  }
}

std::string_view TMemoryLines::Bytes(int index) const {
  const TLineSpan& line = FLines[static_cast<std::size_t>(index)];
  return {line.Data, line.Length};
}

std::string TMemoryLines::Line(int index) const { return std::string(Bytes(index)); }

QString TMemoryLines::LineText(int index, qsizetype from, qsizetype count) const {
  const std::string_view bytes = Bytes(index);
  return ViewText(bytes).mid(from, count);
}

qsizetype TMemoryLines::LineLength(int index) const { return static_cast<qsizetype>(TextUnits(Bytes(index))); }

qsizetype TMemoryLines::CharacterCount() const {
  IndexLinesUpTo(LineCount());
  return FIndexedLength;
}

qsizetype TMemoryLines::LineOffset(int index) const {
  IndexLinesUpTo(index);
  if (index == FIndexedLines) {
    return FIndexedLength;
  }
  const int stride = index / kIndexStride;
  qsizetype offset = FStrideOffsets[static_cast<std::size_t>(stride)];
  for (int line = stride * kIndexStride; line < index; ++line) {
    offset += LineLength(line) + kLineBreakLength;
  }
  return offset;
}

int TMemoryLines::LineAtOffset(qsizetype offset) const {
  if (offset >= CharacterCount()) {
    return LineCount();
  }
  const auto after = std::upper_bound(FStrideOffsets.begin(), FStrideOffsets.end(), std::max(offset, qsizetype{0}));
  const auto stride = static_cast<int>(after - FStrideOffsets.begin()) - 1;
  int line = stride * kIndexStride;
  qsizetype next = FStrideOffsets[static_cast<std::size_t>(stride)];
  while ((next += LineLength(line) + kLineBreakLength) <= offset) {
    ++line;
  }
  return line;
}

void TMemoryLines::WriteText(const std::function<void(std::string_view)>& write) const {
  for (int index = 0; index < LineCount(); ++index) {
    write(Bytes(index));
    write("\r\n");
  }
}

void TMemoryLines::IndexLinesUpTo(int index) const {
  for (; FIndexedLines < index; ++FIndexedLines) {
    if (FIndexedLines % kIndexStride == 0) {
      FStrideOffsets.push_back(FIndexedLength);
    }
    FIndexedLength += LineLength(FIndexedLines) + kLineBreakLength;
  }
}

}  // namespace vantrel
