// The Port field's accessible interface.
#include "gui/port_mask_edit_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <algorithm>

#include "gui/accessible_factory.h"
#include "gui/port_mask_edit.h"

namespace vantrel {

namespace {

// The text spoken is the field's text with the empty positions at both ends left out, as the
// program trims it before it reads a port; an offset into it is a position less the empty
// positions before the first filled one.
class TPortMaskEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TPortMaskEditAccessible(TPortMaskEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      // The cast has to be made here: the text interface is the second base, at another address
      // than the object's first one, and the void pointer carries no type to correct that later.
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    // For "____515" the value is "515"; other kinds of text, such as the name, come from the
    // widget as usual.
    if (type == QAccessible::Value) {
      return Spoken();
    }
    return QAccessibleWidget::text(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Edit()->isReadOnly();
    state.readOnly = Edit()->isReadOnly();
    state.selectableText = true;
    return state;
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // There is one selection at most, so another index gets 0, 0. With positions 2 to 7 selected
    // in "____515" the offsets are 0 and 3, as OffsetOf clamps the empty positions in front.
    if (selectionIndex == 0 && Edit()->hasSelectedText()) {
      *startOffset = OffsetOf(Edit()->selectionStart());
      *endOffset = OffsetOf(Edit()->selectionEnd());
    }
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int) override { Edit()->deselect(); }
  void setSelection(int, int startOffset, int endOffset) override {
    // QLineEdit wants a start and a length, not an end: offsets 1 to 3 of "____515" become start 5
    // and length 2.
    const int start = PositionOf(startOffset);
    Edit()->setSelection(start, PositionOf(endOffset) - start);
  }

  int cursorPosition() const override { return OffsetOf(Edit()->cursorPosition()); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(PositionOf(position)); }

  QString text(int startOffset, int endOffset) const override {
    return Spoken().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Spoken().size()); }

  QRect characterRect(int offset) const override {
    const int position = PositionOf(offset);
    const QString shown = Edit()->displayText();
    // The offset behind the last character can map to position 7, where there is no character to
    // measure.
    if (position >= shown.size()) {
      return {};
    }
    const QFontMetrics metrics = Edit()->fontMetrics();
    const QRect text_area = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
    // Measured on the displayed text, "_" included, since the empty positions in front take up
    // room on the screen although they are not spoken.
    const QRect character(text_area.left() + metrics.horizontalAdvance(shown.left(position)), text_area.top(),
                          metrics.horizontalAdvance(shown.at(position)), text_area.height());
    // Accessibility clients expect screen coordinates; offsetAtPoint goes the opposite way with
    // mapFromGlobal.
    return character.translated(Edit()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint& point) const override {
    // A point over the empty positions in front gives offset 0, one behind the last filled
    // position gives the character count.
    return OffsetOf(Edit()->cursorPositionAt(Edit()->mapFromGlobal(point)));
  }

  // Seven positions always fit: there is nothing to scroll to, only the caret to place.
  void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  // The constructor takes nothing but a TPortMaskEdit, so the downcast from the widget holds.
  TPortMaskEdit* Edit() const { return static_cast<TPortMaskEdit*>(widget()); }

  QString Spoken() const { return Edit()->FieldText().trimmed(); }
  // In an empty field this is 7 and the character count is 0, so each offset maps to position 7
  // and each position to offset 0.
  int Leading() const {
    const QString field = Edit()->FieldText();
    const auto first = std::find_if(field.begin(), field.end(), [](QChar c) { return c != u' '; });
    return static_cast<int>(first - field.begin());
  }
  // Empty positions between digits do count: "_5_1___" is spoken as "5 1", position 2 is offset 1,
  // and position 6 is clamped to offset 3. PositionOf clamps before it adds the leading positions,
  // so a wild offset still lands within the field.
  int OffsetOf(int position) const { return std::clamp(position - Leading(), 0, characterCount()); }
  int PositionOf(int offset) const { return std::clamp(offset, 0, characterCount()) + Leading(); }
};

}  // namespace

void InstallPortMaskEditAccessible() { InstallAccessibleFactory<TPortMaskEdit, TPortMaskEditAccessible>(); }

}  // namespace vantrel
