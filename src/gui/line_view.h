// The read-only line view of the main window's status and data views: lines kept in memory
// or in a data store on disk, only the visible rows, and of a long line only the visible
// columns, decoded and drawn; caret, selection, copy, owner's menu; its text offered to screen
// readers.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <compare>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/line_source.h"

class QMenu;
class QTextLayout;

namespace vantrel {

class TDataStore;
class TMemoryLines;
class TStoreLines;

class TLineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TLineView(QWidget* parent = nullptr);

  // Cheap: the scroll range, the scroll to the end, the repaint and what screen readers are
  // told follow once, when control is back in the event loop. The caret goes to the end and
  // the selection is given up. A view that shows a store lets it go first.
  void AppendLine(std::string_view line);  // bytes without line end
  // From now on the view shows the store's lines, as far as it had grown when it was last
  // told; none: nothing. Lines of the view before are gone.
  void ShowStore(std::shared_ptr<TDataStore> store);
  const TDataStore* Store() const;
  // The store has grown: its new lines show as appended lines do.
  void StoreGrew();
  void Clear();
  int LineCount() const;
  std::string Line(int index) const;  // raw bytes; index in [0, LineCount())
  std::string Text() const;           // lines each + "\r\n", raw bytes
  // The same in blocks, as a save writes it.
  void WriteText(const std::function<void(std::string_view)>& write) const;
  bool HasSelection() const;
  qsizetype SelectionLength() const;
  QString SelectedText() const;  // "\r\n" between lines
  void SelectAll();
  // Puts the selection on the clipboard. A large one from a store is read only when pasted: on
  // X by a thread of its own that owns the clipboard selection, in pieces as the paste takes
  // them; where that cannot be, through Qt's clipboard, which reads it into memory whole on
  // the GUI thread. True for that last kind.
  bool CopySelection() const;
  // The menu a right click or the menu key pops up; the owner keeps it. None: no menu at all.
  void SetPopupMenu(QMenu* menu);

  // The view's text as screen readers read it: the lines decoded, each followed by "\r\n",
  // counted in UTF-16 code units. A query decodes only the few lines it touches.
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

  // The characters painting and measuring have laid out so far: a long line costs only the
  // part of it that is shown.
  qint64 LaidOutCharacters() const { return FLaidOutCharacters; }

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
    qsizetype Column = 0;  // UTF-16 code units into the decoded line
    auto operator<=>(const TTextPosition&) const = default;
  };

  // A row as laid out: a short line whole, a long one only around the visible columns, in
  // fixed pitch so that a column's place needs no widths of the characters before it.
  struct TRowLayout {
    qsizetype First = 0;  // the column the layout's text starts with
    qreal Left = 0;       // where that column stands
  };

  qsizetype LineLength(int index) const;  // 0 for the row after the last line break
  bool IsLong(int index) const;
  TTextPosition EndPosition() const { return {LineCount(), 0}; }
  qsizetype OffsetOf(TTextPosition position) const { return LineOffset(position.Line) + position.Column; }
  TTextPosition PositionOf(qsizetype offset) const;
  // Lays out one line unwrapped; a line wider than the horizontal range widens it.
  TRowLayout LayOutLine(QTextLayout& layout, int index);
  qreal CaretX(TTextPosition position);
  TTextPosition PositionAt(QPoint point);
  TTextPosition PositionInRow(int row, qreal x);
  // One character left or right, across line breaks.
  TTextPosition Step(TTextPosition from, bool forward);
  void MoveCaret(TTextPosition to, bool extend, bool keep_desired_x = false);
  void EnsureVisible(TTextPosition position);

  void TakeFontMetrics();
  int PageRows() const;
  void UpdateScrollRanges();
  // The horizontal scroll in pixels; the scroll bar counts in int, so beyond its range a step
  // of it stands for several pixels.
  qint64 ScrollX() const;
  void SetScrollX(qint64 x);
  void ApplyAppends();
  void RestartBlink();

  void Appended();
  void ReplaceSource(std::unique_ptr<TLineSource> source);

  // What screen readers are told: the text appended since they last were, at most once in a
  // while and summed up when it is much, and where the caret and the selection stood then.
  // Nothing is worked out while none listens.
  void ReportAppended();
  QString AnnouncedText(qsizetype from, qsizetype to) const;
  void FollowEndQuietly();
  void ReportCaret();

  std::unique_ptr<TLineSource> FSource;
  TMemoryLines* FMemoryLines = nullptr;  // FSource, while it is lines in memory
  TStoreLines* FStoreLines = nullptr;    // FSource, while it is a store

  // The horizontal range is estimated from the longest line's character count and the
  // font's average character width; painting a wider line widens it.
  qint64 FPaintedWidth = 0;
  qreal FCharWidth = 0;
  int FLineHeight = 1;
  qint64 FScrollUnit = 1;  // pixels a step of the horizontal scroll bar stands for
  QFont FLongFont;
  qreal FLongAdvance = 1;
  qint64 FLaidOutCharacters = 0;

  TTextPosition FAnchor;
  TTextPosition FCaret;
  qreal FDesiredX = 0;  // where up, down and the page keys keep the caret
  bool FAppendPending = false;
  // Screen readers were told of this many characters that no append changes, and the next
  // ones go in here.
  qsizetype FToldCount = 0;
  qsizetype FToldOffset = 0;
  QBasicTimer FAnnounceTimer;  // runs for a while after each announcement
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
