// The line edit with a limit on entered text.
#include "gui/limited_edit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>

#include "gui/typed_text.h"

namespace vantrel {
namespace {

// As much of text as fits into room, without splitting a surrogate pair.
QString Fitted(const QString& text, qsizetype room) {
  // With room 3 and two letters followed by an emoji (size 4), unit 2 is a high surrogate, so only
  // the two letters are kept.
  if (room > 0 && room < text.size() && text.at(room - 1).isHighSurrogate()) {
    --room;
  }
  return text.left(room);
}

}  // namespace

TLimitedEdit::TLimitedEdit(QWidget* parent) : QLineEdit(parent) {
  // A drop would insert without the limit.
  setAcceptDrops(false);
}

void TLimitedEdit::SetMaxTyped(int n) { FMaxTyped = n; }

void TLimitedEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && InsertsText(event) && event->text().size() > Room()) {
    QApplication::beep();
    event->accept();
    return;
  }
  // Taken over before QLineEdit sees the shortcut, as its own paste would skip the limit.
  if (!isReadOnly() && event == QKeySequence::Paste) {
    Paste(QClipboard::Clipboard);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TLimitedEdit::mouseReleaseEvent(QMouseEvent* event) {
  // QLineEdit pastes the X11 selection on a middle click by itself, without the limit.
  if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    // Without this, insert() would replace the selected text instead of adding to it.
    deselect();
    Paste(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TLimitedEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* action : menu->actions()) {
    // Matched by its start, because Qt may append the shortcut to the caption.
    if (action->text().startsWith(pasteText)) {
      // Qt's own connection has to go first, or one click would paste twice.
      disconnect(action, &QAction::triggered, this, nullptr);
      connect(action, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
    }
  }
  // popup() returns at once, so the menu must delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TLimitedEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  // Text the input method replaces frees its room, just as a selection does.
  const qsizetype room = Room(event->replacementLength());
  if (isReadOnly() || commit.size() <= room) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QApplication::beep();
  QInputMethodEvent fitted(event->preeditString(), event->attributes());
  fitted.setCommitString(Fitted(commit, room), event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&fitted);
  event->setAccepted(fitted.isAccepted());
}

qsizetype TLimitedEdit::Room(qsizetype replaced) const {
  // With a limit of 10, 8 characters and 3 of them selected, 5 may go in. Text from setText() can
  // exceed the limit; the difference is then negative and counts as 0.
  return std::max<qsizetype>(FMaxTyped - (text().size() - selectedText().size() - replaced), 0);
}

void TLimitedEdit::Paste(QClipboard::Mode mode) {
  const QString clip = QGuiApplication::clipboard()->text(mode);
  const QString fitted = Fitted(clip, Room());
  if (fitted.size() < clip.size()) {
    QApplication::beep();
  }
  // An empty insert still deletes the selection, so a paste with nothing to add replaces selected
  // text with nothing; without a selection the text stays untouched.
  if (!fitted.isEmpty() || hasSelectedText()) {
    insert(fitted);
  }
}

}  // namespace vantrel
