// The read-only line view: lazy scrolling, painting with one layout per visible row, caret and
// selection by keys and mouse, copies read when pasted, the text's offsets and what screen
// readers are told of its changes.
#include "gui/line_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/errors.h"
#include "gui/data_store.h"
#include "gui/line_view_accessible.h"
#include "gui/memory_lines.h"
#include "gui/store_lines.h"
#include "gui/x_selection.h"

namespace vantrel {

namespace {

constexpr int kMargin = 4;
constexpr int kCaretWidth = 1;
constexpr int kDragScrollInterval = 50;  // ms
// Events carry at most this much of the text that changed: each crosses the accessibility bus
// whole, and a screen reader reads a larger change through the text itself.
constexpr qsizetype kEventTextLimit = qsizetype{1} << 16;
// What arrives is told to screen readers at most once in this time, and what came meanwhile
// at its end: a screen reader speaks what an insertion carries, and a job of a million lines
// must not become a million announcements.
constexpr int kAnnounceIntervalMs = 1000;
// An announcement carries what came whole up to this many lines and characters, as a status
// block; of more only the first line and how many followed.
constexpr int kAnnouncedLines = 8;
constexpr qsizetype kAnnouncedCharacters = 2000;
// Lines longer than this are drawn in fixed pitch, and only around the visible columns.
constexpr qsizetype kLongLine = 1024;
// Columns laid out beyond each side of the visible ones, for characters that reach over.
constexpr qsizetype kLongLineSlack = 8;
// A copy this large is put on the clipboard as text at once; a larger one from a store is
// read from it only when someone pastes.
constexpr qsizetype kEagerCopy = qsizetype{1} << 20;
const QString kTextPlain = QStringLiteral("text/plain");
// UTF-16 units a paste reads from the store at a time.
constexpr qsizetype kPastePiece = qsizetype{1} << 20;

// A store's selection as a paste reads it: the view's characters in UTF-8, a piece at a time,
// so that the text is never held whole, nor as UTF-16 on the way.
class TSelectionPieces : public TSelectionText {
 public:
  TSelectionPieces(std::shared_ptr<const TLineSource> source, qsizetype from, qsizetype to)
      : FSource(std::move(source)), FFrom(from), FTo(to) {}

  // Every UTF-16 unit takes at least a byte.
  std::uint64_t LeastBytes() const override { return static_cast<std::uint64_t>(FTo - FFrom); }

  std::string Piece(std::uint64_t& at) const override {
    const qsizetype start = FFrom + static_cast<qsizetype>(at);
    const qsizetype end = std::min(FTo, start + kPastePiece);
    QString text = FSource->TextBetween(start, end);
    // A pair's halves are encoded together.
    if (end < FTo && !text.isEmpty() && text.back().isHighSurrogate()) {
      text.chop(1);
    }
    at += static_cast<std::uint64_t>(text.size());
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
  }

 private:
  std::shared_ptr<const TLineSource> FSource;
  qsizetype FFrom;
  qsizetype FTo;
};

// The same through Qt's clipboard, where there is no selection of our own: nothing until it is
// pasted, and then all of it at once, on the GUI thread.
class TStoredText : public QMimeData {
 public:
  TStoredText(std::shared_ptr<const TLineSource> source, qsizetype from, qsizetype to)
      : FSource(source), FPieces(std::move(source), from, to), FFrom(from), FTo(to) {}

  QStringList formats() const override { return {kTextPlain}; }
  bool hasFormat(const QString& type) const override { return type == kTextPlain; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType meta_type) const override {
    if (type != kTextPlain) {
      return {};
    }
    if (meta_type.id() != QMetaType::QByteArray) {
      return FSource->TextBetween(FFrom, FTo);
    }
    QByteArray bytes;
    bytes.reserve(FTo - FFrom);
    std::uint64_t at = 0;
    for (std::string piece = FPieces.Piece(at); !piece.empty(); piece = FPieces.Piece(at)) {
      bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
    }
    return bytes;
  }

 private:
  std::shared_ptr<const TLineSource> FSource;
  TSelectionPieces FPieces;
  qsizetype FFrom;
  qsizetype FTo;
};

// The X display's clipboard selection, served by a thread of its own while the application
// runs; none on another platform, or when a connection of our own to the display fails.
TXSelection* XClipboard() {
  static std::unique_ptr<TXSelection> selection;
  static bool tried = false;
  if (!tried && QGuiApplication::platformName() == QStringLiteral("xcb")) {
    tried = true;
    try {
      selection = std::make_unique<TXSelection>();
    } catch (const Exception&) {
      // Qt's clipboard, which reaches the display through Qt's own connection, stands in.
      return nullptr;
    }
    // Before the application is gone, as everything the window holds.
    qAddPostRoutine([] { selection.reset(); });
  }
  return selection.get();
}

const QString kLineBreak = QStringLiteral("\r\n");

}  // namespace

TLineView::TLineView(QWidget* parent) : QAbstractScrollArea(parent) {
  ReplaceSource(std::make_unique<TMemoryLines>());
  InstallLineViewAccessible();
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  TakeFontMetrics();
  UpdateScrollRanges();
}

void TLineView::AppendLine(std::string_view line) {
  if (FMemoryLines == nullptr) {
    Clear();
  }
  FMemoryLines->AppendLine(line);
  Appended();
}

void TLineView::ShowStore(std::shared_ptr<TDataStore> store) {
  Clear();
  if (store) {
    auto lines = std::make_unique<TStoreLines>(std::move(store));
    TStoreLines* const shown = lines.get();
    ReplaceSource(std::move(lines));
    FStoreLines = shown;
    if (LineCount() > 0) {
      Appended();
    }
  }
}

const TDataStore* TLineView::Store() const { return FStoreLines != nullptr ? FStoreLines->Store() : nullptr; }

void TLineView::StoreGrew() {
  if (FStoreLines == nullptr) {
    return;
  }
  if (FStoreLines->Grow()) {
    Appended();
  }
}

void TLineView::ReplaceSource(std::unique_ptr<TLineSource> source) {
  FSource = std::move(source);
  FMemoryLines = dynamic_cast<TMemoryLines*>(FSource.get());
  FStoreLines = nullptr;
}

void TLineView::Appended() {
  FCaret = FAnchor = EndPosition();
  FDesiredX = 0;
  FSelecting = false;
  FDragScrollTimer.stop();
  if (!FAppendPending) {
    FAppendPending = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplyAppends(); }, Qt::QueuedConnection);
  }
}

void TLineView::Clear() {
  // Screen readers hear of the removal of what they were told of, not of lines still waiting.
  QString removed;
  if (QAccessible::isActive()) {
    removed = TextBetween(0, std::min(FToldCount, kEventTextLimit));
  }
  ReplaceSource(std::make_unique<TMemoryLines>());
  FToldCount = 0;
  FToldOffset = 0;
  FAnnounceTimer.stop();
  FPaintedWidth = 0;
  FAnchor = FCaret = {};
  FDesiredX = 0;
  FAppendPending = false;
  FSelecting = false;
  FDragScrollTimer.stop();
  UpdateScrollRanges();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  RestartBlink();
  viewport()->update();
  if (!removed.isEmpty()) {
    QAccessibleTextRemoveEvent event(this, 0, removed);
    QAccessible::updateAccessibility(&event);
  }
  ReportCaret();
}

int TLineView::LineCount() const { return FSource->LineCount(); }

std::string TLineView::Line(int index) const { return FSource->Line(index); }

std::string TLineView::Text() const {
  std::string text;
  WriteText([&text](std::string_view block) { text += block; });
  return text;
}

void TLineView::WriteText(const std::function<void(std::string_view)>& write) const { FSource->WriteText(write); }

bool TLineView::HasSelection() const { return FAnchor != FCaret; }

qsizetype TLineView::SelectionLength() const { return std::abs(AnchorOffset() - CaretOffset()); }

QString TLineView::SelectedText() const {
  const qsizetype anchor = AnchorOffset();
  const qsizetype caret = CaretOffset();
  const qsizetype from = std::min(anchor, caret);
  const qsizetype to = std::max(anchor, caret);
  return TextBetween(from, to);
}

void TLineView::SelectAll() {
  ApplyAppends();
  FAnchor = {};
  FCaret = EndPosition();
  FDesiredX = 0;
  viewport()->update();
  ReportCaret();
}

bool TLineView::CopySelection() const {
  if (!HasSelection()) {
    return false;
  }
  const qsizetype anchor = AnchorOffset();
  const qsizetype caret = CaretOffset();
  const qsizetype from = std::min(anchor, caret);
  const qsizetype to = std::max(anchor, caret);
  std::shared_ptr<const TLineSource> frozen = FSource->Frozen();
  if (frozen == nullptr || to - from <= kEagerCopy) {
    QApplication::clipboard()->setText(TextBetween(from, to));
    return false;
  }
  if (TXSelection* selection = XClipboard();
      selection != nullptr && selection->Offer(std::make_shared<TSelectionPieces>(frozen, from, to))) {
    return false;
  }
  QApplication::clipboard()->setMimeData(new TStoredText(std::move(frozen), from, to));
  return true;
}

void TLineView::SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

QString TLineView::LineText(int index) const { return FSource->LineText(index, 0, -1); }

qsizetype TLineView::CharacterCount() const { return FSource->CharacterCount(); }

qsizetype TLineView::LineOffset(int index) const { return FSource->LineOffset(index); }

int TLineView::LineAtOffset(qsizetype offset) const { return FSource->LineAtOffset(offset); }

QString TLineView::TextBetween(qsizetype from, qsizetype to) const { return FSource->TextBetween(from, to); }

qsizetype TLineView::CaretOffset() const { return OffsetOf(FCaret); }

qsizetype TLineView::AnchorOffset() const { return OffsetOf(FAnchor); }

void TLineView::SelectOffsets(qsizetype anchor, qsizetype caret) {
  ApplyAppends();
  FAnchor = PositionOf(anchor);
  MoveCaret(PositionOf(caret), true);
}

QRect TLineView::CharacterRect(qsizetype offset) {
  ApplyAppends();
  const TTextPosition position = PositionOf(offset);
  qreal x = 0;
  qreal width = FCharWidth;
  if (position.Line < LineCount()) {
    QTextLayout layout;
    const TRowLayout row = LayOutLine(layout, position.Line);
    const QTextLine line = layout.lineAt(0);
    const auto column = static_cast<int>(position.Column - row.First);
    x = row.Left + line.cursorToX(column);
    if (column < layout.text().size()) {
      width = line.cursorToX(layout.nextCursorPosition(column)) - line.cursorToX(column);
    }
  }
  const int top = (position.Line - verticalScrollBar()->value()) * FLineHeight;
  return QRectF(static_cast<qreal>(kMargin - ScrollX()) + x, top, width, FLineHeight).toAlignedRect();
}

qsizetype TLineView::OffsetAt(QPoint point) {
  ApplyAppends();
  return OffsetOf(PositionAt(point));
}

void TLineView::ShowOffset(qsizetype offset) {
  ApplyAppends();
  EnsureVisible(PositionOf(offset));
}

bool TLineView::event(QEvent* event) {
  if (event->type() == QEvent::Paint) {
    // The frame, the only part the view paints itself, shows the keyboard focus.
    const bool painted = QAbstractScrollArea::event(event);
    if (hasFocus()) {
      QPainter painter(this);
      painter.setPen(palette().color(QPalette::Highlight));
      for (int ring = 0; ring < std::max(frameWidth(), 1); ++ring) {
        painter.drawRect(rect().adjusted(ring, ring, -1 - ring, -1 - ring));
      }
    }
    return painted;
  }
  // Copy and select all belong to the view while it has the focus, not to the window's
  // shortcuts for the same keys.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TLineView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    TakeFontMetrics();
    FPaintedWidth = 0;
    UpdateScrollRanges();
    viewport()->update();
  }
}

void TLineView::paintEvent(QPaintEvent* event) {
  ApplyAppends();
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  QTextCharFormat selected;
  selected.setBackground(palette().brush(QPalette::Highlight));
  selected.setForeground(palette().brush(QPalette::HighlightedText));

  const auto [from, to] = std::minmax(FAnchor, FCaret);
  const int first = verticalScrollBar()->value();
  const auto left = static_cast<qreal>(kMargin - ScrollX());
  const int top_row = first + std::max(0, event->rect().top()) / FLineHeight;
  const int bottom_row = std::min(LineCount(), first + std::max(0, event->rect().bottom()) / FLineHeight);
  for (int row = top_row; row <= bottom_row; ++row) {
    const int top = (row - first) * FLineHeight;
    qreal caret_x = 0;
    if (row < LineCount()) {
      QTextLayout layout;
      const TRowLayout laid_out = LayOutLine(layout, row);
      const QTextLine line = layout.lineAt(0);
      const qsizetype shown = layout.text().size();
      const qreal row_left = left + laid_out.Left;
      QList<QTextLayout::FormatRange> selection;
      if (from.Line <= row && row <= to.Line) {
        const qsizetype begin = std::clamp((row == from.Line ? from.Column : 0) - laid_out.First, qsizetype{0}, shown);
        const qsizetype end =
            std::clamp((row == to.Line ? to.Column : LineLength(row)) - laid_out.First, qsizetype{0}, shown);
        if (end > begin) {
          selection.append({static_cast<int>(begin), static_cast<int>(end - begin), selected});
        }
        if (row < to.Line && laid_out.First + shown == LineLength(row)) {
          // The selected line break, as a box the width of a character behind the text.
          painter.fillRect(QRectF(row_left + line.cursorToX(static_cast<int>(shown)), top, FCharWidth, line.height()),
                           palette().brush(QPalette::Highlight));
        }
      }
      layout.draw(&painter, QPointF(row_left, top), selection);
      if (row == FCaret.Line) {
        caret_x = laid_out.Left +
                  line.cursorToX(static_cast<int>(std::clamp(FCaret.Column - laid_out.First, qsizetype{0}, shown)));
      }
    }
    if (row == FCaret.Line && FCaretShown && hasFocus()) {
      painter.fillRect(QRectF(left + caret_x, top, kCaretWidth, FLineHeight), palette().brush(QPalette::Text));
    }
  }
}

void TLineView::resizeEvent(QResizeEvent* event) {
  // A view that showed its end goes on showing it.
  const bool at_end = verticalScrollBar()->value() == verticalScrollBar()->maximum();
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
  if (at_end) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
}

void TLineView::scrollContentsBy(int, int) { viewport()->update(); }

void TLineView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool whole_text = event->modifiers().testFlag(Qt::ControlModifier);
  const int page = PageRows();
  switch (event->key()) {
    case Qt::Key_Left:
      MoveCaret(Step(FCaret, false), extend);
      break;
    case Qt::Key_Right:
      MoveCaret(Step(FCaret, true), extend);
      break;
    case Qt::Key_Up:
      MoveCaret(PositionInRow(FCaret.Line - 1, FDesiredX), extend, true);
      break;
    case Qt::Key_Down:
      MoveCaret(PositionInRow(FCaret.Line + 1, FDesiredX), extend, true);
      break;
    case Qt::Key_PageUp:
      verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
      MoveCaret(PositionInRow(FCaret.Line - page, FDesiredX), extend, true);
      break;
    case Qt::Key_PageDown:
      verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
      MoveCaret(PositionInRow(FCaret.Line + page, FDesiredX), extend, true);
      break;
    case Qt::Key_Home:
      MoveCaret(whole_text ? TTextPosition{} : TTextPosition{FCaret.Line, 0}, extend);
      break;
    case Qt::Key_End:
      MoveCaret(whole_text ? EndPosition() : TTextPosition{FCaret.Line, LineLength(FCaret.Line)}, extend);
      break;
    default:
      // Read-only: typing and editing keys are left to the window.
      event->ignore();
      break;
  }
}

void TLineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  FDragPoint = event->position().toPoint();
  MoveCaret(PositionAt(FDragPoint), event->modifiers().testFlag(Qt::ShiftModifier));
  FSelecting = true;
}

void TLineView::mouseMoveEvent(QMouseEvent* event) {
  if (!FSelecting || !event->buttons().testFlag(Qt::LeftButton)) {
    return;
  }
  FDragPoint = event->position().toPoint();
  MoveCaret(PositionAt(FDragPoint), true);
  // Held outside the view, the selection goes on growing as the view scrolls.
  if (viewport()->rect().contains(FDragPoint)) {
    FDragScrollTimer.stop();
  } else if (!FDragScrollTimer.isActive()) {
    FDragScrollTimer.start(kDragScrollInterval, this);
  }
}

void TLineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    FSelecting = false;
    FDragScrollTimer.stop();
  }
}

// Taken here with or without a menu, so that no menu of the window shows in its place.
void TLineView::contextMenuEvent(QContextMenuEvent* event) {
  if (FPopupMenu) {
    FPopupMenu->popup(event->globalPos());
  }
}

void TLineView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  update();
  viewport()->update();
}

void TLineView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  FBlinkTimer.stop();
  update();
  viewport()->update();
}

void TLineView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == FBlinkTimer.timerId()) {
    FCaretShown = !FCaretShown;
    const int top = (FCaret.Line - verticalScrollBar()->value()) * FLineHeight;
    viewport()->update(0, top, viewport()->width(), FLineHeight);
  } else if (event->timerId() == FDragScrollTimer.timerId()) {
    MoveCaret(PositionAt(FDragPoint), true);
  } else if (event->timerId() == FAnnounceTimer.timerId()) {
    FAnnounceTimer.stop();
    ApplyAppends();
    if (!FAnnounceTimer.isActive() && FSource->SettledCount() != FToldCount) {
      ReportAppended();
    }
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

qsizetype TLineView::LineLength(int index) const { return index < LineCount() ? FSource->LineLength(index) : 0; }

bool TLineView::IsLong(int index) const { return LineLength(index) > kLongLine; }

TLineView::TRowLayout TLineView::LayOutLine(QTextLayout& layout, int index) {
  TRowLayout row;
  const qsizetype length = LineLength(index);
  const bool long_line = length > kLongLine;
  if (long_line) {
    const auto visible = static_cast<qsizetype>(std::ceil(viewport()->width() / FLongAdvance));
    row.First = std::clamp(static_cast<qsizetype>(ScrollX() / FLongAdvance) - kLongLineSlack, qsizetype{0}, length);
    row.Left = static_cast<qreal>(row.First) * FLongAdvance;
    layout.setText(FSource->LineText(index, row.First, visible + 2 * kLongLineSlack));
    layout.setFont(FLongFont);
  } else {
    layout.setText(FSource->LineText(index, 0, length));
    layout.setFont(font());
  }
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  FLaidOutCharacters += layout.text().size();
  const auto width = long_line ? static_cast<qint64>(std::ceil(static_cast<qreal>(length) * FLongAdvance))
                               : static_cast<qint64>(std::ceil(layout.lineAt(0).cursorToX(static_cast<int>(length))));
  if (width > FPaintedWidth) {
    FPaintedWidth = width;
    UpdateScrollRanges();
  }
  return row;
}

qreal TLineView::CaretX(TTextPosition position) {
  if (position.Line >= LineCount()) {
    return 0;
  }
  if (IsLong(position.Line)) {
    return static_cast<qreal>(position.Column) * FLongAdvance;
  }
  QTextLayout layout;
  LayOutLine(layout, position.Line);
  return layout.lineAt(0).cursorToX(static_cast<int>(position.Column));
}

TLineView::TTextPosition TLineView::PositionOf(qsizetype offset) const {
  const int line = LineAtOffset(offset);
  if (line == LineCount()) {
    return EndPosition();
  }
  return {line, std::clamp(offset - LineOffset(line), qsizetype{0}, LineLength(line))};
}

TLineView::TTextPosition TLineView::PositionAt(QPoint point) {
  const int row =
      verticalScrollBar()->value() + static_cast<int>(std::floor(static_cast<double>(point.y()) / FLineHeight));
  return PositionInRow(row, static_cast<qreal>(point.x() - kMargin + ScrollX()));
}

TLineView::TTextPosition TLineView::PositionInRow(int row, qreal x) {
  row = std::clamp(row, 0, LineCount());
  if (row == LineCount()) {
    return {row, 0};
  }
  if (IsLong(row)) {
    return {row, std::clamp(static_cast<qsizetype>(std::round(x / FLongAdvance)), qsizetype{0}, LineLength(row))};
  }
  QTextLayout layout;
  LayOutLine(layout, row);
  return {row, layout.lineAt(0).xToCursor(x)};
}

TLineView::TTextPosition TLineView::Step(TTextPosition from, bool forward) {
  if (forward ? from.Column < LineLength(from.Line) : from.Column > 0) {
    if (IsLong(from.Line)) {
      from.Column += forward ? 1 : -1;
      return from;
    }
    // By whole characters: a surrogate pair or a combined character is one step.
    QTextLayout layout;
    LayOutLine(layout, from.Line);
    const auto column = static_cast<int>(from.Column);
    from.Column = forward ? layout.nextCursorPosition(column) : layout.previousCursorPosition(column);
  } else if (forward && from.Line < LineCount()) {
    from = {from.Line + 1, 0};
  } else if (!forward && from.Line > 0) {
    from = {from.Line - 1, LineLength(from.Line - 1)};
  }
  return from;
}

void TLineView::MoveCaret(TTextPosition to, bool extend, bool keep_desired_x) {
  ApplyAppends();
  FCaret = to;
  if (!extend) {
    FAnchor = to;
  }
  if (!keep_desired_x) {
    FDesiredX = CaretX(to);
  }
  RestartBlink();
  EnsureVisible(FCaret);
  viewport()->update();
  ReportCaret();
}

void TLineView::EnsureVisible(TTextPosition position) {
  QScrollBar* const vertical = verticalScrollBar();
  const int page = PageRows();
  if (position.Line < vertical->value()) {
    vertical->setValue(position.Line);
  } else if (position.Line >= vertical->value() + page) {
    vertical->setValue(position.Line - page + 1);
  }
  const auto x = static_cast<qint64>(std::floor(CaretX(position)));
  if (x < ScrollX()) {
    SetScrollX(x);
  } else if (x + 2 * kMargin + kCaretWidth > ScrollX() + viewport()->width()) {
    SetScrollX(x + 2 * kMargin + kCaretWidth - viewport()->width());
  }
}

void TLineView::TakeFontMetrics() {
  const QFontMetricsF metrics(font());
  FCharWidth = metrics.averageCharWidth();
  FLineHeight = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  FLongFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (font().pixelSize() > 0) {
    FLongFont.setPixelSize(font().pixelSize());
  } else {
    FLongFont.setPointSizeF(font().pointSizeF());
  }
  FLongAdvance = std::max(qreal{1}, QFontMetricsF(FLongFont).horizontalAdvance(QLatin1Char('0')));
}

int TLineView::PageRows() const { return std::max(1, viewport()->height() / FLineHeight); }

void TLineView::UpdateScrollRanges() {
  const int page = PageRows();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, std::max(0, LineCount() + 1 - page));
  const qsizetype longest = FSource->LongestLine();
  const qreal advance = longest > kLongLine ? FLongAdvance : FCharWidth;
  const auto estimate = static_cast<qint64>(std::ceil(static_cast<qreal>(longest) * advance));
  const qint64 text_width = std::max(FPaintedWidth, estimate);
  const int width = viewport()->width();
  const qint64 range = std::max<qint64>(0, text_width + 2 * kMargin + kCaretWidth - width);
  // Half the int range at most, so page steps and sums stay within it.
  constexpr qint64 kMostSteps = std::numeric_limits<int>::max() / 2;
  const qint64 scroll_x = ScrollX();
  FScrollUnit = range / kMostSteps + 1;
  QScrollBar* const horizontal = horizontalScrollBar();
  horizontal->setSingleStep(std::max(1, static_cast<int>(std::ceil(FCharWidth / static_cast<qreal>(FScrollUnit)))));
  horizontal->setPageStep(std::max(1, static_cast<int>(width / FScrollUnit)));
  horizontal->setRange(0, static_cast<int>(range / FScrollUnit));
  SetScrollX(scroll_x);
}

qint64 TLineView::ScrollX() const { return qint64{horizontalScrollBar()->value()} * FScrollUnit; }

void TLineView::SetScrollX(qint64 x) {
  const qint64 step = (std::max<qint64>(x, 0) + FScrollUnit - 1) / FScrollUnit;
  horizontalScrollBar()->setValue(static_cast<int>(std::min<qint64>(step, horizontalScrollBar()->maximum())));
}

void TLineView::ApplyAppends() {
  if (!FAppendPending) {
    return;
  }
  FAppendPending = false;
  UpdateScrollRanges();
  EnsureVisible(FCaret);
  viewport()->update();
  if (!FAnnounceTimer.isActive()) {
    ReportAppended();
  }
  FollowEndQuietly();
}

void TLineView::ReportAppended() {
  const qsizetype settled = FSource->SettledCount();
  const qsizetype from = FToldOffset;
  const qsizetype count = settled - FToldCount;
  FToldCount = settled;
  FToldOffset = FSource->AppendOffset();
  if (!QAccessible::isActive() || count <= 0) {
    return;
  }
  QAccessibleTextInsertEvent event(this, AccessibleOffset(from), AnnouncedText(from, from + count));
  QAccessible::updateAccessibility(&event);
  FAnnounceTimer.start(kAnnounceIntervalMs, this);
}

// A last line that grew is text inserted before its line end, which screen readers were told
// of already.
QString TLineView::AnnouncedText(qsizetype from, qsizetype to) const {
  const int first = LineAtOffset(from);
  const int last = LineAtOffset(to - 1);
  if (last - first < kAnnouncedLines && to - from <= kAnnouncedCharacters) {
    return TextBetween(from, to);
  }
  const qsizetype first_end = std::min({LineOffset(first + 1), to, from + kAnnouncedCharacters});
  QString text = TextBetween(from, first_end);
  if (const int more = last - first; more > 0) {
    text += more == 1 ? QStringLiteral("… und 1 weitere Zeile") : QStringLiteral("… und %1 weitere Zeilen").arg(more);
  } else {
    text += u'…';
  }
  return text;
}

// The caret follows the end without telling screen readers: one that hears the caret move
// reads the empty row after the last line break instead of what came. A selection given up is
// told.
void TLineView::FollowEndQuietly() {
  const bool had_selection = FReportedAnchor != FReportedCaret;
  FReportedAnchor = FAnchor;
  FReportedCaret = FCaret;
  if (had_selection && QAccessible::isActive()) {
    const int caret = AccessibleOffset(CaretOffset());
    QAccessibleTextSelectionEvent event(this, caret, caret);
    event.setCursorPosition(caret);
    QAccessible::updateAccessibility(&event);
  }
}

void TLineView::ReportCaret() {
  const TTextPosition anchor = std::exchange(FReportedAnchor, FAnchor);
  const TTextPosition caret = std::exchange(FReportedCaret, FCaret);
  const bool caret_moved = caret != FCaret;
  const bool selection_changed =
      (anchor != caret || HasSelection()) && std::minmax(anchor, caret) != std::minmax(FAnchor, FCaret);
  if (!QAccessible::isActive() || (!caret_moved && !selection_changed)) {
    return;
  }
  const qsizetype caret_offset = CaretOffset();
  if (caret_moved) {
    QAccessibleTextCursorEvent event(this, AccessibleOffset(caret_offset));
    QAccessible::updateAccessibility(&event);
  }
  if (selection_changed) {
    const qsizetype anchor_offset = AnchorOffset();
    QAccessibleTextSelectionEvent event(this, AccessibleOffset(std::min(anchor_offset, caret_offset)),
                                        AccessibleOffset(std::max(anchor_offset, caret_offset)));
    event.setCursorPosition(AccessibleOffset(caret_offset));
    QAccessible::updateAccessibility(&event);
  }
}

void TLineView::RestartBlink() {
  FCaretShown = true;
  const int flash_time = QApplication::cursorFlashTime();
  if (hasFocus() && flash_time > 0) {
    FBlinkTimer.start(flash_time / 2, this);
  } else {
    FBlinkTimer.stop();
  }
}

}  // namespace vantrel
