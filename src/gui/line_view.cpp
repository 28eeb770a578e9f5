// The read-only line view: block storage, lazy scrolling, painting with one layout per visible
// line, caret and selection by keys and mouse, the text's offsets and what screen readers are
// told of its changes.
#include "gui/line_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/window_port.h"
#include "gui/line_view_accessible.h"

namespace vantrel {

namespace {

// Single lines are gathered in blocks of this size.
constexpr std::size_t kOwnBlockSize = std::size_t{64} << 10;
constexpr int kMargin = 4;
constexpr int kCaretWidth = 1;
constexpr int kDragScrollInterval = 50;  // ms
// Every this many lines the index keeps where a line starts; the lines between are summed
// when asked. Small enough to sum quickly, large enough to cost little beside the lines.
constexpr int kIndexStride = 64;
// Events carry at most this much of the text that changed: each crosses the accessibility bus
// whole, and a screen reader reads a larger change through the text itself.
constexpr qsizetype kEventTextLimit = qsizetype{1} << 16;
const QString kLineBreak = QStringLiteral("\r\n");

// Bytes that start a UTF-8 sequence; a stray continuation byte, shown as a replacement
// character, goes uncounted and is left to the widening by painting.
std::size_t Utf8CharacterCount(std::string_view bytes) {
  return static_cast<std::size_t>(std::count_if(
      bytes.begin(), bytes.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

}  // namespace

TLineView::TLineView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallLineViewAccessible();
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setCursor(Qt::IBeamCursor);
  TakeFontMetrics();
  UpdateScrollRanges();
}

void TLineView::AppendLine(std::string_view line) {
  const int first_line = LineCount();
  if (!FOwnBlock || FOwnBlock->capacity() - FOwnBlock->size() < line.size()) {
    // Reserved once and never grown beyond, so the lines already in it stay where they are.
    FOwnBlock = std::make_shared<std::string>();
    FOwnBlock->reserve(std::max(kOwnBlockSize, line.size()));
    FOwners.push_back(FOwnBlock);
  }
  const std::size_t offset = FOwnBlock->size();
  FOwnBlock->append(line);
  AddLine(std::string_view(*FOwnBlock).substr(offset));
  Appended(first_line);
}

void TLineView::AppendLines(std::shared_ptr<const void> owner, std::string_view lines) {
  if (lines.empty()) {
    return;
  }
  if (FOwners.empty() || FOwners.back() != owner) {
    FOwners.push_back(std::move(owner));
  }
  const int first_line = LineCount();
  ForEachDataLine(lines, [this](std::string_view line) { AddLine(line); });
  Appended(first_line);
}

void TLineView::AddLine(std::string_view line) {
  FLines.push_back({line.data(), static_cast<std::uint32_t>(line.size())});
  FByteCount += line.size();
  // A line has no more characters than bytes, so most lines need no counting.
  if (line.size() > FLongestChars) {
    FLongestChars = std::max(FLongestChars, Utf8CharacterCount(line));
  }
}

void TLineView::Appended(int first_line) {
  FCaret = FAnchor = EndPosition();
  FDesiredX = 0;
  FSelecting = false;
  FDragScrollTimer.stop();
  if (!FAppendPending) {
    FAppendPending = true;
    FFirstPendingLine = first_line;
    QMetaObject::invokeMethod(
        this, [this] { ApplyAppends(); }, Qt::QueuedConnection);
  }
}

void TLineView::Clear() {
  // Screen readers hear of the removal of what they were told of, not of lines still waiting.
  QString removed;
  if (QAccessible::isActive()) {
    const int told_lines = FAppendPending ? FFirstPendingLine : LineCount();
    removed = TextBetween(0, std::min(LineOffset(told_lines), kEventTextLimit));
  }
  FLines = std::deque<TLineSpan>();
  FOwnBlock.reset();
  FOwners = std::vector<std::shared_ptr<const void>>();
  FByteCount = 0;
  FStrideOffsets = std::vector<qsizetype>();
  FIndexedLines = 0;
  FIndexedLength = 0;
  FLongestChars = 0;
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

int TLineView::LineCount() const { return static_cast<int>(FLines.size()); }

std::string_view TLineView::Line(int index) const {
  const TLineSpan& line = FLines[static_cast<std::size_t>(index)];
  return {line.Data, line.Length};
}

std::string TLineView::Text() const {
  std::string text;
  text.reserve(FByteCount + 2 * FLines.size());
  for (int index = 0; index < LineCount(); ++index) {
    text += Line(index);
    text += "\r\n";
  }
  return text;
}

bool TLineView::HasSelection() const { return FAnchor != FCaret; }

QString TLineView::SelectedText() const {
  const auto [from, to] = std::minmax(FAnchor, FCaret);
  QString text;
  for (int index = from.Line; index <= to.Line && index < LineCount(); ++index) {
    const QString line = LineText(index);
    const int begin = index == from.Line ? from.Column : 0;
    const int end = index == to.Line ? to.Column : static_cast<int>(line.size());
    text += QStringView(line).mid(begin, end - begin);
    if (index < to.Line) {
      text += u"\r\n";
    }
  }
  return text;
}

void TLineView::SelectAll() {
  ApplyAppends();
  FAnchor = {};
  FCaret = EndPosition();
  FDesiredX = 0;
  viewport()->update();
  ReportCaret();
}

void TLineView::SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

QString TLineView::LineText(int index) const {
  const std::string_view bytes = Line(index);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

qsizetype TLineView::CharacterCount() const {
  IndexLinesUpTo(LineCount());
  return FIndexedLength;
}

qsizetype TLineView::LineOffset(int index) const {
  IndexLinesUpTo(index);
  if (index == FIndexedLines) {
    return FIndexedLength;
  }
  const int stride = index / kIndexStride;
  qsizetype offset = FStrideOffsets[static_cast<std::size_t>(stride)];
  for (int line = stride * kIndexStride; line < index; ++line) {
    offset += DecodedLength(line) + kLineBreak.size();
  }
  return offset;
}

int TLineView::LineAtOffset(qsizetype offset) const {
  if (offset >= CharacterCount()) {
    return LineCount();
  }
  const auto after = std::upper_bound(FStrideOffsets.begin(), FStrideOffsets.end(), std::max(offset, qsizetype{0}));
  const auto stride = static_cast<int>(after - FStrideOffsets.begin()) - 1;
  int line = stride * kIndexStride;
  qsizetype next = FStrideOffsets[static_cast<std::size_t>(stride)];
  while ((next += DecodedLength(line) + kLineBreak.size()) <= offset) {
    ++line;
  }
  return line;
}

QString TLineView::TextBetween(qsizetype from, qsizetype to) const {
  from = std::max(from, qsizetype{0});
  to = std::min(to, CharacterCount());
  QString text;
  if (from >= to) {
    return text;
  }
  text.reserve(to - from);
  int line = LineAtOffset(from);
  for (qsizetype start = LineOffset(line); start < to; ++line) {
    const QString row = LineText(line) + kLineBreak;
    const qsizetype begin = std::max(from - start, qsizetype{0});
    text += QStringView(row).sliced(begin, std::min(to - start, row.size()) - begin);
    start += row.size();
  }
  return text;
}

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
    LayOutLine(layout, position.Line);
    const QTextLine line = layout.lineAt(0);
    x = line.cursorToX(position.Column);
    if (position.Column < layout.text().size()) {
      width = line.cursorToX(layout.nextCursorPosition(position.Column)) - x;
    }
  }
  const int top = (position.Line - verticalScrollBar()->value()) * FLineHeight;
  return QRectF(kMargin - horizontalScrollBar()->value() + x, top, width, FLineHeight).toAlignedRect();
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
  const qreal left = kMargin - horizontalScrollBar()->value();
  const int top_row = first + std::max(0, event->rect().top()) / FLineHeight;
  const int bottom_row = std::min(LineCount(), first + std::max(0, event->rect().bottom()) / FLineHeight);
  for (int row = top_row; row <= bottom_row; ++row) {
    const int top = (row - first) * FLineHeight;
    qreal caret_x = 0;
    if (row < LineCount()) {
      QTextLayout layout;
      LayOutLine(layout, row);
      const QTextLine line = layout.lineAt(0);
      QList<QTextLayout::FormatRange> selection;
      if (from.Line <= row && row <= to.Line) {
        const int length = static_cast<int>(layout.text().size());
        const int begin = row == from.Line ? from.Column : 0;
        const int end = row == to.Line ? to.Column : length;
        if (end > begin) {
          selection.append({begin, end - begin, selected});
        }
        if (row < to.Line) {
          // The selected line break, as a box the width of a character behind the text.
          painter.fillRect(QRectF(left + line.cursorToX(length), top, FCharWidth, line.height()),
                           palette().brush(QPalette::Highlight));
        }
      }
      layout.draw(&painter, QPointF(left, top), selection);
      if (row == FCaret.Line) {
        caret_x = line.cursorToX(FCaret.Column);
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
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

int TLineView::LineLength(int index) const {
  return index < LineCount() ? static_cast<int>(LineText(index).size()) : 0;
}

void TLineView::LayOutLine(QTextLayout& layout, int index) {
  layout.setText(LineText(index));
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const int width = static_cast<int>(std::ceil(layout.lineAt(0).cursorToX(static_cast<int>(layout.text().size()))));
  if (width > FPaintedWidth) {
    FPaintedWidth = width;
    UpdateScrollRanges();
  }
}

qreal TLineView::CaretX(TTextPosition position) {
  if (position.Line >= LineCount()) {
    return 0;
  }
  QTextLayout layout;
  LayOutLine(layout, position.Line);
  return layout.lineAt(0).cursorToX(position.Column);
}

TLineView::TTextPosition TLineView::PositionOf(qsizetype offset) const {
  const int line = LineAtOffset(offset);
  if (line == LineCount()) {
    return EndPosition();
  }
  const qsizetype column = std::clamp(offset - LineOffset(line), qsizetype{0}, qsizetype{LineLength(line)});
  return {line, static_cast<int>(column)};
}

TLineView::TTextPosition TLineView::PositionAt(QPoint point) {
  const int row =
      verticalScrollBar()->value() + static_cast<int>(std::floor(static_cast<double>(point.y()) / FLineHeight));
  return PositionInRow(row, point.x() - kMargin + horizontalScrollBar()->value());
}

TLineView::TTextPosition TLineView::PositionInRow(int row, qreal x) {
  row = std::clamp(row, 0, LineCount());
  if (row == LineCount()) {
    return {row, 0};
  }
  QTextLayout layout;
  LayOutLine(layout, row);
  return {row, layout.lineAt(0).xToCursor(x)};
}

TLineView::TTextPosition TLineView::Step(TTextPosition from, bool forward) {
  if (forward ? from.Column < LineLength(from.Line) : from.Column > 0) {
    // By whole characters: a surrogate pair or a combined character is one step.
    QTextLayout layout;
    LayOutLine(layout, from.Line);
    from.Column = forward ? layout.nextCursorPosition(from.Column) : layout.previousCursorPosition(from.Column);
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
  QScrollBar* const horizontal = horizontalScrollBar();
  const int x = static_cast<int>(std::floor(CaretX(position)));
  if (x < horizontal->value()) {
    horizontal->setValue(x);
  } else if (x + 2 * kMargin + kCaretWidth > horizontal->value() + viewport()->width()) {
    horizontal->setValue(x + 2 * kMargin + kCaretWidth - viewport()->width());
  }
}

void TLineView::CopySelection() const {
  if (HasSelection()) {
    QApplication::clipboard()->setText(SelectedText());
  }
}

void TLineView::TakeFontMetrics() {
  const QFontMetricsF metrics(font());
  FCharWidth = metrics.averageCharWidth();
  FLineHeight = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(std::ceil(FCharWidth))));
}

int TLineView::PageRows() const { return std::max(1, viewport()->height() / FLineHeight); }

void TLineView::UpdateScrollRanges() {
  const int page = PageRows();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, std::max(0, LineCount() + 1 - page));
  // Kept within int for a line of any length.
  const double estimate = std::min(std::ceil(static_cast<double>(FLongestChars) * FCharWidth), 1e9);
  const int text_width = std::max(FPaintedWidth, static_cast<int>(estimate));
  const int width = viewport()->width();
  horizontalScrollBar()->setPageStep(width);
  horizontalScrollBar()->setRange(0, std::max(0, text_width + 2 * kMargin + kCaretWidth - width));
}

void TLineView::ApplyAppends() {
  if (!FAppendPending) {
    return;
  }
  FAppendPending = false;
  UpdateScrollRanges();
  EnsureVisible(FCaret);
  viewport()->update();
  ReportAppended();
  ReportCaret();
}

qsizetype TLineView::DecodedLength(int index) const {
  const std::string_view bytes = Line(index);
  // Plain ASCII, by far the most common, decodes to one unit a byte; looked for eight bytes at
  // a time.
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (; at + sizeof bits <= bytes.size(); at += sizeof bits) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    bits |= word;
  }
  for (; at < bytes.size(); ++at) {
    bits |= static_cast<unsigned char>(bytes[at]);
  }
  if ((bits & 0x8080808080808080u) == 0) {
    return static_cast<qsizetype>(bytes.size());
  }
  return LineText(index).size();
}

void TLineView::IndexLinesUpTo(int index) const {
  for (; FIndexedLines < index; ++FIndexedLines) {
    if (FIndexedLines % kIndexStride == 0) {
      FStrideOffsets.push_back(FIndexedLength);
    }
    FIndexedLength += DecodedLength(FIndexedLines) + kLineBreak.size();
  }
}

void TLineView::ReportAppended() {
  if (!QAccessible::isActive()) {
    return;
  }
  const qsizetype from = LineOffset(FFirstPendingLine);
  QAccessibleTextInsertEvent event(this, AccessibleOffset(from), TextBetween(from, from + kEventTextLimit));
  QAccessible::updateAccessibility(&event);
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
