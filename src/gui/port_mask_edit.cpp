// The Port field's position editing.
#include "gui/port_mask_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>

#include "gui/port_mask_edit_accessible.h"
#include "gui/typed_text.h"

namespace vantrel {
namespace {

// Edits a fixed row of seven positions by overwriting instead of inserting. Typing, pasting and
// deleting lead to InsertDigits or EmptyPositions, which change a copy of the text and hand it to
// Edit; Edit writes it back, places the caret and reports the change. Each replacement is as long
// as what it replaces, so the text keeps its length and positions stay valid. FFocusText holds the
// text that Escape goes back to.
constexpr int kPositions = 7;
constexpr QChar kEmpty = u'_';

bool IsDigit(QChar character) { return character >= u'0' && character <= u'9'; }

QString MenuText(const char* text, QKeySequence::StandardKey key) {
  // QLineEdit's own wording, so its translations apply.
  return QLineEdit::tr(text) + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

TPortMaskEdit::TPortMaskEdit(QWidget* parent) : QLineEdit(parent) {
  InstallPortMaskEditAccessible();
  setText(QString(kPositions, kEmpty));
  // Until the first focus sets it again, this gives Escape a text of full length to go back to.
  FFocusText = text();
  setInputMethodHints(Qt::ImhDigitsOnly);
  // A drop would insert rather than overwrite.
  setAcceptDrops(false);
}

QString TPortMaskEdit::FieldText() const {
  QString field = text();
  field.replace(kEmpty, u' ');
  return field;
}

void TPortMaskEdit::SetFieldText(const QString& text) {
  // "515" becomes "____515" and "12345678" becomes "2345678". A blank inside the text turns into
  // an empty position as well: "9 1" gives "____9_1".
  QString positions = text.right(kPositions).rightJustified(kPositions, kEmpty);
  positions.replace(u' ', kEmpty);
  // setText emits textChanged but not textEdited, so a write by the program can be told from an
  // edit by the user.
  setText(positions);
}

void TPortMaskEdit::keyPressEvent(QKeyEvent* event) {
  // Has to be asked first, as the branches below edit without looking at isReadOnly again. Passing
  // Return and Enter on keeps QLineEdit's returnPressed working.
  if (isReadOnly() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const int caret = cursorPosition();
  if (event->key() == Qt::Key_Escape) {
    if (text() != FFocusText) {
      Edit(FFocusText, caret);
    }
  } else if (event == QKeySequence::Paste) {
    InsertDigits(QGuiApplication::clipboard()->text());
  } else if (event == QKeySequence::Cut) {
    CutSelection();
  } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
    // Every edit rewrites the whole text, which leaves QLineEdit no history to go back in.
  } else if (event == QKeySequence::Delete) {
    // At the end of the field this asks for 7..8, which EmptyPositions cuts down to nothing.
    EmptyPositions(caret, caret + 1);
  } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
    // With the caret at 3 this empties position 2 and leaves the caret there, so repeated presses
    // walk to the left. At 0 the range -1..0 is cut down to nothing.
    EmptyPositions(caret - 1, caret);
  } else if (event == QKeySequence::DeleteStartOfWord || event->key() == Qt::Key_Backspace) {
    // "_" and digits all count as one word.
    EmptyPositions(0, caret);
  } else if (event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteEndOfLine) {
    EmptyPositions(caret, kPositions);
  } else if (event == QKeySequence::DeleteCompleteLine) {
    EmptyPositions(0, kPositions);
  } else if (InsertsText(event)) {
    InsertDigits(event->text());
  } else {
    // Caret movement, selecting and copying stay with QLineEdit. It decides itself whether it
    // takes the key, hence the return before the accept below.
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Also reached when nothing changed, so Escape, undo and redo are not passed on to the parent
  // widget.
  event->accept();
}

void TPortMaskEdit::focusInEvent(QFocusEvent* event) {
  FFocusText = text();
  QLineEdit::focusInEvent(event);
}

void TPortMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
  // QLineEdit pastes the X11 selection on a middle click by itself, inserting it.
  if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    // With a selection left, InsertDigits would overwrite the selected positions instead of
    // starting at the caret.
    deselect();
    InsertDigits(QGuiApplication::clipboard()->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TPortMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The standard menu's edits would insert and remove characters, so this one has its own.
  auto* menu = new QMenu(this);
  // popup returns while the menu is still open, so the menu has to delete itself once it is
  // closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool editable = !isReadOnly();
  if (editable) {
    QAction* cut = menu->addAction(MenuText("Cu&t", QKeySequence::Cut), this, &TPortMaskEdit::CutSelection);
    cut->setEnabled(hasSelectedText());
  }
  QAction* copyAction = menu->addAction(MenuText("&Copy", QKeySequence::Copy), this, &QLineEdit::copy);
  copyAction->setEnabled(hasSelectedText());
  if (editable) {
    // The clipboard is read again when the entry is chosen; the check below only decides whether
    // the entry is enabled.
    QAction* paste = menu->addAction(MenuText("&Paste", QKeySequence::Paste), this,
                                     [this] { InsertDigits(QGuiApplication::clipboard()->text()); });
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    QAction* remove = menu->addAction(QLineEdit::tr("Delete"), this, &TPortMaskEdit::EmptySelection);
    remove->setEnabled(hasSelectedText());
  }
  menu->addSeparator();
  QAction* all = menu->addAction(MenuText("Select All", QKeySequence::SelectAll), this, &QLineEdit::selectAll);
  all->setEnabled(selectedText().size() != kPositions);
  menu->popup(event->globalPos());
}

void TPortMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  // InsertDigits does not check for read-only itself, so each caller has to.
  if (isReadOnly()) {
    event->ignore();
    return;
  }
  // Only committed text counts: a composition shown in place would shift the positions.
  InsertDigits(event->commitString());
  event->accept();
}

void TPortMaskEdit::InsertDigits(const QString& digits) {
  // An input method may send an event without committed text; that must neither beep nor empty the
  // selection.
  if (digits.isEmpty()) {
    return;
  }
  if (!std::all_of(digits.begin(), digits.end(), IsDigit)) {
    QApplication::beep();
    return;
  }
  QString positions = text();
  int at = cursorPosition();
  // Selected positions are emptied first, so a shorter insertion leaves the rest empty: with 2 to
  // 5 selected in "1234567", typing 8 gives "128__67".
  if (hasSelectedText()) {
    at = selectionStart();
    positions.replace(at, selectionEnd() - at, QString(selectionEnd() - at, kEmpty));
  }
  // "123" at position 5 fills positions 5 and 6, moves the caret to 7 and beeps for the digit left
  // over. At 7 nothing fits, so there is only the beep.
  const int fits = std::min<int>(digits.size(), kPositions - at);
  positions.replace(at, fits, digits.left(fits));
  Edit(positions, at + fits);
  if (fits < digits.size()) {
    QApplication::beep();
  }
}

void TPortMaskEdit::EmptyPositions(int from, int to) {
  if (hasSelectedText()) {
    from = selectionStart();
    to = selectionEnd();
  }
  from = std::max(from, 0);
  to = std::min(to, kPositions);
  if (from >= to) {
    return;
  }
  QString positions = text();
  positions.replace(from, to - from, QString(to - from, kEmpty));
  Edit(positions, from);
}

// The range passed is empty on purpose: without a selection nothing happens, and with one
// EmptyPositions uses the selection instead.
void TPortMaskEdit::EmptySelection() { EmptyPositions(cursorPosition(), cursorPosition()); }

void TPortMaskEdit::CutSelection() {
  if (hasSelectedText()) {
    copy();
    EmptySelection();
  }
}

void TPortMaskEdit::Edit(const QString& positions, int caret) {
  // Typing a digit over the same digit still moves the caret on, but does not count as an edit.
  if (positions == text()) {
    setCursorPosition(caret);
    return;
  }
  // setText moves the caret to the end and clears the modified flag, so both are set after it. It
  // does not emit textEdited either, which is why that follows by hand.
  setText(positions);
  setCursorPosition(caret);
  setModified(true);
  emit textEdited(positions);
}

}  // namespace vantrel
