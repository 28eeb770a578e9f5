// The Port field: seven positions edited in place, each holding one digit or nothing.
#pragma once

#include <QLineEdit>
#include <QString>

namespace vantrel {

// Shows an empty position as "_" and never rejects its content, as no position is required.
// Every way of editing (keys, clipboard, context menu, input method) goes through the position
// rules, so the field always holds exactly seven positions; the program writes it with
// SetFieldText, not with QLineEdit::setText.
class TPortMaskEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPortMaskEdit(QWidget* parent = nullptr);

  // The seven positions, an empty one as a blank.
  QString FieldText() const;
  // Right-aligned into the seven positions, the last seven characters of a longer text. Not
  // held to digits: what the program writes stays as written, only blanks and "_" are empty.
  void SetFieldText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // Digits fill positions from the caret, or from the start of the selection once that is
  // emptied; anything else is refused whole.
  void InsertDigits(const QString& digits);
  // Empties the selected positions, or without a selection the positions from..to.
  void EmptyPositions(int from, int to);
  void EmptySelection();
  void CutSelection();
  void Edit(const QString& positions, int caret);

  QString FFocusText;
};

}  // namespace vantrel
