// Lines from the data store: the last few index runs kept, characters read on demand.
#include "gui/store_lines.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vantrel {

namespace {

constexpr std::size_t kRunsKept = 4;

// A view counts its rows in int.
constexpr std::int64_t kMostLines = std::numeric_limits<int>::max() - 1;

constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString DecodeWindows1252(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    *out++ = QChar(code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : char16_t{code});
  }
  return text;
}

TStoreLines::TStoreLines(std::shared_ptr<TDataStore> store) : FStore(std::move(store)) {
  FStore->NewsTaken();
  FExtent = FStore->Extent();
}

TStoreLines::TStoreLines(std::shared_ptr<TDataStore> store, const TDataStore::TExtent& extent)
    : FStore(std::move(store)), FExtent(extent), FPinned(true) {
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
  std::erase_if(FRuns, [](const TDataStore::TLineRun& run) { return run.Last; });
  return true;
}

int TStoreLines::LineCount() const { return static_cast<int>(std::min(FExtent.Lines(), kMostLines)); }

const TDataStore::TLineRun& TStoreLines::Remember(TDataStore::TLineRun run) const {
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
  return run.Lines[static_cast<std::size_t>(index - run.FirstLine)];
}

qsizetype TStoreLines::LineLength(int index) const { return static_cast<qsizetype>(Span(index).Length); }

QString TStoreLines::LineText(int index, qsizetype from, qsizetype count) const {
  const TDataStore::TLineSpan& span = Span(index);
  const auto length = static_cast<qsizetype>(span.Length);
  from = std::clamp(from, qsizetype{0}, length);
  count = count < 0 ? length - from : std::min(count, length - from);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  bytes.resize(FStore->Read(span.Byte + static_cast<std::uint64_t>(from), bytes.size(), bytes.data()));
  return DecodeWindows1252(bytes);
}

std::string TStoreLines::Line(int index) const {
  const TDataStore::TLineSpan& span = Span(index);
  std::string bytes(static_cast<std::size_t>(span.Length), '\0');
  bytes.resize(FStore->Read(span.Byte, bytes.size(), bytes.data()));
  return bytes;
}

qsizetype TStoreLines::LineOffset(int index) const {
  return index >= LineCount() ? CharacterCount() : static_cast<qsizetype>(Span(index).Text);
}

int TStoreLines::LineAtOffset(qsizetype offset) const {
  if (offset >= CharacterCount()) {
    return LineCount();
  }
  const auto at = static_cast<std::uint64_t>(std::max(offset, qsizetype{0}));
  const auto holds = [at](const TDataStore::TLineRun& run) {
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

qsizetype TStoreLines::AppendOffset() const { return CharacterCount() - (FExtent.HasTail() ? 2 : 0); }

void TStoreLines::WriteText(const std::function<void(std::string_view)>& write) const {
  FStore->WriteText(FExtent, write);
}

std::shared_ptr<const TLineSource> TStoreLines::Frozen() const {
  return std::shared_ptr<const TLineSource>(new TStoreLines(FStore, FExtent));
}

}  // namespace vantrel
