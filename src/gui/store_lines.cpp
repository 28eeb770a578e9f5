// Lines from the data store: the last few index runs kept, characters read on demand.
#include "gui/store_lines.h"

#include <algorithm>
#include <limits>

#include "gui/view_text.h"

namespace vantrel {

namespace {

// Answers a view's questions about lines within one extent of the data store: positions come from
// index runs, characters are read from the store when asked for. Span and LineAtOffset search
// FRuns first and fetch a missing run through Remember. FExtent bounds what is shown, so appended
// data appears only once Grow has taken the new extent. Even const methods may change FRuns, so a
// reference into a run must not be kept across a fetch of another run.
constexpr std::size_t kRunsKept = 4;

// A view counts its rows in int.
constexpr std::int64_t kMostLines = std::numeric_limits<int>::max() - 1;

// A line up to this long is read whole; of a longer one only the stretch from the checkpoint
// before the columns asked for.
constexpr std::uint64_t kWholeLine = std::uint64_t{64} << 10;

}  // namespace

TStoreLines::TStoreLines(std::shared_ptr<TDataStore> store) : FStore(std::move(store)) {
  FStore->NewsTaken();
  FExtent = FStore->Extent();
}

TStoreLines::TStoreLines(std::shared_ptr<TDataStore> store, const TDataStore::TExtent& extent)
    : FStore(std::move(store)), FExtent(extent), FPinned(true) {
  // Paired with the Unpin in the destructor through FPinned. NewsTaken is not called here, as
  // taking a frozen copy is not a look for new data.
  TDataStore::Pin(FStore);
}

TStoreLines::~TStoreLines() {
  if (FPinned) {
    TDataStore::Unpin(FStore.get());
  }
}

// Told first, so that an append after the look brings news again.
bool TStoreLines::Grow() {
  FStore->NewsTaken();
  const TDataStore::TExtent extent = FStore->Extent();
  if (extent.Bytes == FExtent.Bytes) {
    return false;
  }
  FExtent = extent;
  // Runs flagged Last have to be fetched again after growth; the others stay, as an append leaves
  // earlier lines as they were.
  std::erase_if(FRuns, [](const TDataStore::TLineRun& run) { return run.Last; });
  return true;
}

int TStoreLines::LineCount() const { return static_cast<int>(std::min(FExtent.Lines(), kMostLines)); }

const TDataStore::TLineRun& TStoreLines::Remember(TDataStore::TLineRun run) const {
  // Makes room before inserting, so the list stays within kRunsKept. A hit does not reorder it:
  // the run fetched longest ago goes, not the one used least recently.
  if (FRuns.size() == kRunsKept) {
    FRuns.pop_back();
  }
  FRuns.insert(FRuns.begin(), std::move(run));
  return FRuns.front();
}

const TDataStore::TLineSpan& TStoreLines::Span(int index) const {
  const auto found =
      std::find_if(FRuns.begin(), FRuns.end(), [index](const TDataStore::TLineRun& run) { return run.Holds(index); });
  const TDataStore::TLineRun& run = found != FRuns.end() ? *found : Remember(FStore->RunOfLine(index, FExtent));
  // Lines counts from the run's first line: with FirstLine 200, index 205 is entry 5.
  return run.Lines[static_cast<std::size_t>(index - run.FirstLine)];
}

qsizetype TStoreLines::LineLength(int index) const { return static_cast<qsizetype>(Span(index).Length); }

QString TStoreLines::LineText(int index, qsizetype from, qsizetype count) const {
  const TDataStore::TLineSpan& span = Span(index);
  const auto length = static_cast<qsizetype>(span.Length);
  from = std::clamp(from, qsizetype{0}, length);
  // A negative count means up to the end of the line. In a line of length 10, from 8 with count 5
  // yields 2 characters, and from 20 is clamped to 10 and yields none.
  count = count < 0 ? length - from : std::min(count, length - from);
  if (count == 0) {
    return {};
  }
  if (span.Size <= kWholeLine) {
    return ViewText(Line(index)).mid(from, count);
  }
  const auto column = static_cast<std::uint64_t>(from);
  const TDataStore::TColumnStart start = FStore->StartOfColumn(span, column);
  const std::uint64_t line_end = span.Byte + span.Size;
  // Holds only where each byte is one column, as the first branch below requires: with a
  // checkpoint at byte 5000 and column 4000, column 4100 is at byte 5100. The other branch starts
  // over from the checkpoint.
  std::uint64_t at = start.Byte + (column - start.Column);
  std::size_t short_by = 0;
  std::string bytes;
  if (start.Deficit == start.NextDeficit) {
    // Every byte up to the next checkpoint is a character of its own.
    bytes.resize(static_cast<std::size_t>(std::min(line_end - at, static_cast<std::uint64_t>(count) * 3 + 3)));
    bytes.resize(FStore->Read(at, bytes.size(), bytes.data()));
  } else {
    // The column lies before the next checkpoint, and a character takes at most three bytes
    // a unit; three more make the last one whole.
    at = start.Byte;
    bytes.resize(static_cast<std::size_t>(std::min(line_end, start.Next + static_cast<std::uint64_t>(count) * 3 + 3) -
                                          start.Byte));
    bytes.resize(FStore->Read(at, bytes.size(), bytes.data()));
    short_by = static_cast<std::size_t>(column - start.Column);
    bytes.erase(0, ByteOfColumn(bytes, short_by));
  }
  // short_by is what is still to be skipped after decoding, 0 on the direct path. mid also drops
  // the surplus characters, as the read is sized for three bytes each.
  return ViewText(bytes).mid(static_cast<qsizetype>(short_by), count);
}

// Reads the line whole, however long it is; LineText uses it only up to kWholeLine.
std::string TStoreLines::Line(int index) const {
  const TDataStore::TLineSpan& span = Span(index);
  std::string bytes(static_cast<std::size_t>(span.Size), '\0');
  bytes.resize(FStore->Read(span.Byte, bytes.size(), bytes.data()));
  return bytes;
}

qsizetype TStoreLines::LineOffset(int index) const {
  // An index at or past the end gives the total count, so the end of the last line can be asked
  // for like a start.
  return index >= LineCount() ? CharacterCount() : static_cast<qsizetype>(Span(index).Text);
}

int TStoreLines::LineAtOffset(qsizetype offset) const {
  if (offset >= CharacterCount()) {
    return LineCount();
  }
  const auto at = static_cast<std::uint64_t>(std::max(offset, qsizetype{0}));
  const auto holds = [at](const TDataStore::TLineRun& run) {
    // The 2 stands for the line break, which belongs to the line before it: a last line starting
    // at 100 with length 10 holds offsets 100 to 111.
    return !run.Lines.empty() && run.Lines.front().Text <= at &&
           at < run.Lines.back().Text + run.Lines.back().Length + 2;
  };
  const auto found = std::find_if(FRuns.begin(), FRuns.end(), holds);
  const TDataStore::TLineRun& run = found != FRuns.end() ? *found : Remember(FStore->RunOfOffset(at, FExtent));
  const auto after =
      std::upper_bound(run.Lines.begin(), run.Lines.end(), at,
                       [](std::uint64_t value, const TDataStore::TLineSpan& span) { return value < span.Text; });
  const std::int64_t line = run.FirstLine + (after - run.Lines.begin()) - 1;
  return static_cast<int>(std::min<std::int64_t>(line, LineCount()));
}

// With 100 characters, 3 of them pending, SettledCount is 97; a tail takes off 2 more, which gives
// 95.
qsizetype TStoreLines::AppendOffset() const { return SettledCount() - (FExtent.HasTail() ? 2 : 0); }

qsizetype TStoreLines::SettledCount() const { return CharacterCount() - static_cast<qsizetype>(FExtent.Pending); }

void TStoreLines::WriteText(const std::function<void(std::string_view)>& write) const {
  FStore->WriteText(FExtent, write);
}

std::shared_ptr<const TLineSource> TStoreLines::Frozen() const {
  // The copy shares the store but keeps the extent of this moment when Grow moves the original on.
  // Its pin lasts until the last owner lets go of it.
  return std::shared_ptr<const TLineSource>(new TStoreLines(FStore, FExtent));
}

}  // namespace vantrel
