// The read-only line view of the main window's status and data views: lines kept as bytes in
// large blocks, only the visible ones decoded and drawn; caret, selection, copy, owner's menu;
// its text offered to screen readers.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <compare>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QTextLayout;

namespace vantrel {

class TLineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TLineView(QWidget* parent = nullptr);

  // Cheap: the scroll range, the scroll to the end, the repaint and what screen readers are
  // told follow once, when control is back in the event loop. The caret goes to the end and
  // the selection is given up.
  void AppendLine(std::string_view line);  // bytes without line end
  // A block of lines, each ended by a line feed with an optional carriage return before it;
  // a last line without a line feed is a line as it is. The bytes are not copied: owner
  // keeps them where they are for as long as the view holds them.
  void AppendLines(std::shared_ptr<const void> owner, std::string_view lines);
  void Clear();
  int LineCount() const;
  std::string_view Line(int index) const;  // raw bytes; index in [0, LineCount())
  std::string Text() const;                // lines each + "\r\n", raw bytes
  bool HasSelection() const;
  QString SelectedText() const;  // "\r\n" between lines
  void SelectAll();
  // The menu a right click or the menu key pops up; the owner keeps it. None: no menu at all.
  void SetPopupMenu(QMenu* menu);

  // The view's text as screen readers read it: the lines decoded, each followed by "\r\n",
  // counted in UTF-16 code units. Where the lines start is indexed the first time it is asked
  // and kept up with appends, so a query decodes only the few lines it touches.
  QString LineText(int index) const;  // decoded, without line end
  qsizetype CharacterCount() const;
  qsizetype LineOffset(int index) const;  // index in [0, LineCount()]
  // The line whose text or line end holds offset; LineCount() from CharacterCount() on.
  int LineAtOffset(qsizetype offset) const;
  QString TextBetween(qsizetype from, qsizetype to) const;
  qsizetype CaretOffset() const;
  qsizetype AnchorOffset() const;  // the selection runs from here to the caret
  // Puts the caret at the offset caret and selects from anchor to it, as a shift-move would.
  // An offset within a line break stands for the end of its line.
  void SelectOffsets(qsizetype anchor, qsizetype caret);
  // The character at offset, in the viewport's coordinates; a line break is as wide as an
  // average character.
  QRect CharacterRect(qsizetype offset);
  qsizetype OffsetAt(QPoint point);  // point in the viewport's coordinates
  void ShowOffset(qsizetype offset);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Row LineCount() is the empty one after the last line break; the caret may stand there.
  struct TTextPosition {
    int Line = 0;
    int Column = 0;  // UTF-16 code units into the decoded line
    auto operator<=>(const TTextPosition&) const = default;
  };

  int LineLength(int index) const;  // 0 for the row after the last line break
  TTextPosition EndPosition() const { return {LineCount(), 0}; }
  qsizetype OffsetOf(TTextPosition position) const { return LineOffset(position.Line) + position.Column; }
  TTextPosition PositionOf(qsizetype offset) const;
  // Lays out one line unwrapped; a line wider than the horizontal range widens it.
  void LayOutLine(QTextLayout& layout, int index);
  qreal CaretX(TTextPosition position);
  TTextPosition PositionAt(QPoint point);
  TTextPosition PositionInRow(int row, qreal x);
  // One character left or right, across line breaks.
  TTextPosition Step(TTextPosition from, bool forward);
  void MoveCaret(TTextPosition to, bool extend, bool keep_desired_x = false);
  void EnsureVisible(TTextPosition position);
  void CopySelection() const;

  void TakeFontMetrics();
  int PageRows() const;
  void UpdateScrollRanges();
  void ApplyAppends();
  void RestartBlink();

  // Where a line's bytes stand; its line end, if any, is not part of it.
  struct TLineSpan {
    const char* Data;
    std::uint32_t Length;
  };

  void AddLine(std::string_view line);
  void Appended(int first_line);
  qsizetype DecodedLength(int index) const;
  void IndexLinesUpTo(int index) const;

  // What screen readers are told: the lines appended since they last were, and where the
  // caret and the selection stood then. Nothing is worked out while none listens.
  void ReportAppended();
  void ReportCaret();

  std::deque<TLineSpan> FLines;
  // What keeps the lines' bytes in place: the owners handed over with blocks of lines, and
  // the blocks single lines are gathered in, the last of which is FOwnBlock.
  std::vector<std::shared_ptr<const void>> FOwners;
  std::shared_ptr<std::string> FOwnBlock;
  std::uint64_t FByteCount = 0;

  // The horizontal range is estimated from the longest line's character count and the
  // font's average character width; painting a wider line widens it.
  std::size_t FLongestChars = 0;
  int FPaintedWidth = 0;
  qreal FCharWidth = 0;
  int FLineHeight = 1;

  // The offset of every kIndexStride-th line; FIndexedLines lines are summed up to
  // FIndexedLength.
  mutable std::vector<qsizetype> FStrideOffsets;
  mutable int FIndexedLines = 0;
  mutable qsizetype FIndexedLength = 0;

  TTextPosition FAnchor;
  TTextPosition FCaret;
  qreal FDesiredX = 0;  // where up, down and the page keys keep the caret
  bool FAppendPending = false;
  int FFirstPendingLine = 0;  // the first of the lines appended since the last apply
  TTextPosition FReportedAnchor;
  TTextPosition FReportedCaret;

  bool FCaretShown = false;
  QBasicTimer FBlinkTimer;
  bool FSelecting = false;
  QPoint FDragPoint;
  QBasicTimer FDragScrollTimer;

  QPointer<QMenu> FPopupMenu;
};

}  // namespace vantrel
