// A line edit that limits what the user enters, not what the program writes.
#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace vantrel {

// The user can bring the text to at most SetMaxTyped characters: a key that would go beyond is
// refused with a beep, pasted text is cut to fit. setText() keeps the whole text, which is why
// QLineEdit::maxLength, which cuts it, is not used.
class TLimitedEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TLimitedEdit(QWidget* parent = nullptr);

  void SetMaxTyped(int n);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // How many characters may go in place of the selection and the given number of others.
  qsizetype Room(qsizetype replaced = 0) const;
  void Paste(QClipboard::Mode mode);

  int FMaxTyped = 32767;
};

}  // namespace vantrel
