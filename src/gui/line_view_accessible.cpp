// The line view's accessible interface: its text by offsets, and the items around an offset
// found the way Qt's own text widgets find them, but in the lines nearby only.
#include "gui/line_view_accessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "gui/accessible_factory.h"
#include "gui/line_view.h"

namespace vantrel {

namespace {

// How far from an offset characters, words and sentences are looked for: a single line may
// be megabytes long.
constexpr qsizetype kItemReach = 4096;

// What screen readers send for "at the caret" and "at the end".
constexpr int kCaretOffset = -2;
constexpr int kEndOffset = -1;

struct TSpan {
  qsizetype Start;
  qsizetype End;
};

enum class TWhere { Before, At, After };

bool IsItemEdge(const QTextBoundaryFinder& finder) {
  return (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) != 0;
}

// The item before, at or after position in text. Items run from one boundary that starts or
// ends an item to the next such, so a word's neighbour may be the blanks beside it.
TSpan FindItem(const QString& text, qsizetype position, QTextBoundaryFinder::BoundaryType type, TWhere where) {
  const qsizetype length = text.size();
  QTextBoundaryFinder finder(type, text);
  finder.setPosition(position);
  const auto back_to_edge = [&finder] {
    while (!IsItemEdge(finder) && finder.toPreviousBoundary() > 0) {
    }
  };
  // Only from before the end, so the finder never runs past it.
  const auto on_to_edge = [&finder, length] {
    while (finder.toNextBoundary() < length && !IsItemEdge(finder)) {
    }
  };
  if (where == TWhere::Before) {
    if (position == 0) {
      return {0, 0};
    }
    back_to_edge();
    const qsizetype end = finder.position();
    if (end == 0) {
      return {0, 0};
    }
    while (finder.toPreviousBoundary() > 0 && !IsItemEdge(finder)) {
    }
    return {finder.position(), end};
  }
  if (position >= length) {
    return {length, length};
  }
  if (where == TWhere::At) {
    back_to_edge();
  } else {
    on_to_edge();
    if (finder.position() >= length) {
      return {length, length};
    }
  }
  const qsizetype start = finder.position();
  on_to_edge();
  return {start, finder.position()};
}

QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType boundary) {
  switch (boundary) {
    case QAccessible::WordBoundary:
      return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
      return QTextBoundaryFinder::Sentence;
    default:
      return QTextBoundaryFinder::Grapheme;
  }
}

class TLineViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TLineViewAccessible(TLineView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && View()->HasSelection()) {
      const qsizetype anchor = View()->AnchorOffset();
      const qsizetype caret = View()->CaretOffset();
      *start = AccessibleOffset(std::min(anchor, caret));
      *end = AccessibleOffset(std::max(anchor, caret));
    }
  }
  int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
  // One selection only: another replaces it.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      setCursorPosition(cursorPosition());
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      View()->SelectOffsets(start, end);
    }
  }
  int cursorPosition() const override { return AccessibleOffset(View()->CaretOffset()); }
  void setCursorPosition(int position) override { View()->SelectOffsets(position, position); }

  QString text(int start, int end) const override { return View()->TextBetween(start, end); }
  int characterCount() const override { return AccessibleOffset(View()->CharacterCount()); }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    return Item(offset, boundary, TWhere::Before, start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    return Item(offset, boundary, TWhere::At, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
    return Item(offset, boundary, TWhere::After, start, end);
  }

  QRect characterRect(int offset) const override {
    const QRect rect = View()->CharacterRect(offset);
    return {View()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint inside = View()->viewport()->mapFromGlobal(point);
    return View()->viewport()->rect().contains(inside) ? AccessibleOffset(View()->OffsetAt(inside)) : -1;
  }
  void scrollToSubstring(int start, int) override { View()->ShowOffset(start); }
  // The whole text is drawn alike: one run without attributes of its own.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  TLineView* View() const { return static_cast<TLineView*>(widget()); }

  QString Item(int offset, QAccessible::TextBoundaryType boundary, TWhere where, int* start, int* end) const {
    const TLineView* const view = View();
    const qsizetype count = view->CharacterCount();
    qsizetype at = offset;
    if (offset == kCaretOffset) {
      at = view->CaretOffset();
    } else if (offset == kEndOffset) {
      at = count;
    }
    if (at < 0 || at > count) {
      *start = *end = -1;
      return {};
    }
    TSpan span{0, count};
    const int line = view->LineAtOffset(at);
    switch (boundary) {
      case QAccessible::CharBoundary:
      case QAccessible::WordBoundary:
      case QAccessible::SentenceBoundary: {
        // The line and its neighbours hold whatever is before, at and after the offset.
        const qsizetype from = std::max(view->LineOffset(std::max(line - 1, 0)), at - kItemReach);
        const qsizetype to = std::min(view->LineOffset(std::min(line + 2, view->LineCount())), at + kItemReach);
        span = FindItem(view->TextBetween(from, to), at - from, FinderType(boundary), where);
        span.Start += from;
        span.End += from;
        break;
      }
      case QAccessible::LineBoundary:
      case QAccessible::ParagraphBoundary: {
        // Every line ends in a line break, so each line is a paragraph as well.
        const int wanted = line + (where == TWhere::After ? 1 : 0) - (where == TWhere::Before ? 1 : 0);
        if (wanted < 0) {
          span = {0, 0};
        } else if (wanted >= view->LineCount()) {
          span = {count, count};
        } else {
          span = {view->LineOffset(wanted), view->LineOffset(wanted + 1)};
        }
        break;
      }
      case QAccessible::NoBoundary:
        break;
    }
    *start = AccessibleOffset(span.Start);
    *end = AccessibleOffset(span.End);
    return view->TextBetween(span.Start, span.End);
  }
};

}  // namespace

void InstallLineViewAccessible() { InstallAccessibleFactory<TLineView, TLineViewAccessible>(); }

int AccessibleOffset(qsizetype offset) {
  return static_cast<int>(std::min<qsizetype>(offset, std::numeric_limits<int>::max()));
}

}  // namespace vantrel
