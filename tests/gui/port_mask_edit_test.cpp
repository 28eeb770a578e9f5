// The Port field: typing, the clipboard, text the program writes, Escape.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventList>

#include "gui/port_mask_edit.h"

namespace vantrel {

// Feeds a seven-position port field with program text, key events, clipboard text, menu actions
// and input method commits, and checks what it then holds. Positions stay put: a digit overwrites,
// a deletion leaves an empty position, and the characters behind an edit do not shift. FieldText()
// gives empty positions as blanks, the displayed text as underscores. Two tables drive Editing and
// WrittenText, whose bodies run once for each row, while the other slots set up their own field.
// Several slots watch textEdited, which marks a user's edit and stays silent when SetFieldText
// writes.
class TPortMaskEditTest : public QObject {
  Q_OBJECT

 private slots:
  void Editing_data();
  void Editing();
  void WrittenText_data();
  void WrittenText();
  void ScreenReaderOffsetsSkipTheEmptyPositions();
  void CutEmptiesTheSelection();
  void MenuEditsKeepThePositions();
  void InputMethodCommitOverwrites();
  void EscapeRestoresTheTextAtFocusIn();
  void EnterIsLeftToTheOwner();
};

// Each row writes a text, places the caret or a selection, fills the clipboard and replays the
// events. SetFieldText aligns to the right, so "9100" fills positions 3 to 6 and a caret of 3
// stands before the 9. A caretAfter of 7 is behind the last position.
void TPortMaskEditTest::Editing_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<int>("caret");
  QTest::addColumn<int>("selected");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QTestEventList>("events");
  QTest::addColumn<QString>("fieldText");
  QTest::addColumn<QString>("display");
  QTest::addColumn<int>("caretAfter");

  const auto keys = [](const QString& text) {
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
  };
  const auto key = [](Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTestEventList events;
    events.addKeyClick(which, modifiers);
    return events;
  };
  const QTestEventList paste = key(Qt::Key_V, Qt::ControlModifier);

  // One row a line, so the table reads as one.
  // clang-format off
  QTest::newRow("digits at the right") << "" << 3 << 0 << "" << keys("9100") << "   9100" << "___9100" << 7;
  QTest::newRow("digits at the left") << "" << 0 << 0 << "" << keys("9100") << "9100   " << "9100___" << 4;
  QTest::newRow("digit overwrites") << "9100" << 4 << 0 << "" << keys("5") << "   9500" << "___9500" << 5;
  QTest::newRow("letter refused") << "9100" << 3 << 0 << "" << keys("a") << "   9100" << "___9100" << 3;
  // Typing is judged character by character: 1 goes to position 0, the letter is refused without
  // moving the caret, and 2 goes to position 1.
  QTest::newRow("letter in a run refused") << "" << 0 << 0 << "" << keys("1a2") << "12     " << "12_____" << 2;
  QTest::newRow("blank refused") << "" << 0 << 0 << "" << keys(" ") << "       " << "_______" << 0;
  // After seven digits the caret is at 7, where no position is left to overwrite, so the 8 is
  // dropped.
  QTest::newRow("no eighth digit") << "" << 0 << 0 << "" << keys("12345678") << "1234567" << "1234567" << 7;
  QTest::newRow("digit over a written letter") << "abc" << 4 << 0 << "" << keys("1") << "    1bc" << "____1bc" << 5;
  QTest::newRow("backspace") << "9100" << 7 << 0 << "" << key(Qt::Key_Backspace) << "   910 " << "___910_" << 6;
  QTest::newRow("backspace at the start") << "9100" << 0 << 0 << "" << key(Qt::Key_Backspace) << "   9100"
                                          << "___9100" << 0;
  QTest::newRow("delete") << "9100" << 3 << 0 << "" << key(Qt::Key_Delete) << "    100" << "____100" << 3;
  QTest::newRow("delete at the end") << "9100" << 7 << 0 << "" << key(Qt::Key_Delete) << "   9100" << "___9100" << 7;
  // Everything left of caret 5 is emptied, the 9 and the 1 included, and the caret goes to 0.
  QTest::newRow("word backspace") << "9100" << 5 << 0 << "" << key(Qt::Key_Backspace, Qt::ControlModifier)
                                  << "     00" << "_____00" << 0;
  // Positions 3 to 5 are emptied and the 5 lands at the selection's start. The last 0 keeps
  // position 6.
  QTest::newRow("selection and digit") << "9100" << 3 << 3 << "" << keys("5") << "   5  0" << "___5__0" << 4;
  QTest::newRow("selection and backspace") << "9100" << 3 << 3 << "" << key(Qt::Key_Backspace) << "      0"
                                           << "______0" << 3;
  QTest::newRow("selection and delete") << "9100" << 4 << 2 << "" << key(Qt::Key_Delete) << "   9  0" << "___9__0"
                                        << 4;
  QTest::newRow("paste from the caret") << "" << 2 << 0 << "9100" << paste << "  9100 " << "__9100_" << 6;
  // From caret 5 only two positions remain, so 91 is taken and 00 is dropped.
  QTest::newRow("paste cut at the last position") << "" << 5 << 0 << "9100" << paste << "     91" << "_____91" << 7;
  QTest::newRow("paste over a selection") << "9100" << 3 << 4 << "80" << paste << "   80  " << "___80__" << 5;
  // Unlike typing, a paste is all or nothing: the letter refuses the whole text, although 91 alone
  // would fit.
  QTest::newRow("paste with a letter refused") << "9100" << 0 << 0 << "91a" << paste << "   9100" << "___9100" << 0;
  QTest::newRow("paste with a blank refused") << "9100" << 0 << 0 << "9 1" << paste << "   9100" << "___9100" << 0;
  QTest::newRow("undo changes nothing") << "9100" << 0 << 0 << "" << key(Qt::Key_Z, Qt::ControlModifier)
                                        << "   9100" << "___9100" << 0;
  // clang-format on
}

void TPortMaskEditTest::Editing() {
  QFETCH(QString, written);
  QFETCH(int, caret);
  QFETCH(int, selected);
  QFETCH(QString, clipboard);
  QFETCH(QTestEventList, events);
  QFETCH(QString, fieldText);
  QFETCH(QString, display);
  QFETCH(int, caretAfter);

  TPortMaskEdit edit;
  edit.SetFieldText(written);
  edit.setCursorPosition(caret);
  // A selection leaves the caret at its end, so it is made after the caret is placed, and only in
  // rows that select something.
  if (selected > 0) {
    edit.setSelection(caret, selected);
  }
  // The clipboard outlives the field, so each row writes its own text, even an empty one, to be
  // free of the row before.
  QGuiApplication::clipboard()->setText(clipboard);
  // Compared with display below, so text() has to give empty positions as underscores too.
  const QString before = edit.text();
  // Connected after the setup, so the spy counts only what the events cause.
  QSignalSpy edited(&edit, &QLineEdit::textEdited);

  events.simulate(&edit);

  QCOMPARE(edit.FieldText(), fieldText);
  QCOMPARE(edit.displayText(), display);
  QCOMPARE(edit.cursorPosition(), caretAfter);
  // The owner stores what the user changes from this signal alone.
  if (display == before) {
    QCOMPARE(edited.count(), 0);
  } else {
    // A run of digits can emit several times, so the last signal is the one that must carry the
    // final text.
    QVERIFY(!edited.isEmpty());
    QCOMPARE(edited.constLast()[0].toString(), display);
  }
}

// The spoken column is what a screen reader gets once the empty positions in front are dropped. An
// empty position between characters is kept as a blank, so "9 1" is three characters long.
void TPortMaskEditTest::WrittenText_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("fieldText");
  QTest::addColumn<QString>("display");
  QTest::addColumn<QString>("spoken");

  QTest::newRow("shorter") << "9100"
                           << "   9100"
                           << "___9100"
                           << "9100";
  QTest::newRow("as read") << "   9100"
                           << "   9100"
                           << "___9100"
                           << "9100";
  // The cut is made at the left: the leading 1 goes and 2345678 fills the field.
  QTest::newRow("longer keeps the last seven") << "12345678"
                                               << "2345678"
                                               << "2345678"
                                               << "2345678";
  QTest::newRow("empty") << ""
                         << "       "
                         << "_______"
                         << "";
  QTest::newRow("letters stay") << "abc"
                                << "    abc"
                                << "____abc"
                                << "abc";
  QTest::newRow("inner blank") << "9 1"
                               << "    9 1"
                               << "____9_1"
                               << "9 1";
  QTest::newRow("underscore is an empty position") << "9_1"
                                                   << "    9 1"
                                                   << "____9_1"
                                                   << "9 1";
}

void TPortMaskEditTest::WrittenText() {
  QFETCH(QString, written);
  QFETCH(QString, fieldText);
  QFETCH(QString, display);
  QFETCH(QString, spoken);

  TPortMaskEdit edit;
  // Connected before the write, so that a signal from SetFieldText would be caught.
  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  edit.SetFieldText(written);

  QCOMPARE(edit.FieldText(), fieldText);
  QCOMPARE(edit.displayText(), display);
  // Not the user's edit.
  QCOMPARE(edited.count(), 0);
  // Screen readers hear the port without the blanks of the empty positions.
  QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(&edit);
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->text(QAccessible::Value), spoken);
  QAccessibleTextInterface* const text = accessible->textInterface();
  QVERIFY(text != nullptr);
  QCOMPARE(text->characterCount(), spoken.size());
  QCOMPARE(text->text(0, text->characterCount()), spoken);
}

// Caret and selection offsets count in the spoken text, which starts at the first filled position.
void TPortMaskEditTest::ScreenReaderOffsetsSkipTheEmptyPositions() {
  TPortMaskEdit edit;
  // 44007 fills positions 2 to 6, so a spoken offset is the field position minus 2.
  edit.SetFieldText("44007");
  QAccessibleTextInterface* const text = QAccessible::queryAccessibleInterface(&edit)->textInterface();
  edit.setCursorPosition(7);
  QCOMPARE(text->cursorPosition(), 5);
  // Position 0 lies before the spoken text, so its offset is held at 0 instead of becoming -2.
  edit.setCursorPosition(0);
  QCOMPARE(text->cursorPosition(), 0);
  text->setCursorPosition(1);
  QCOMPARE(edit.cursorPosition(), 3);
  // Offsets 1 to 3, the end not included, are field positions 3 and 4, which hold 4 and 0.
  text->setSelection(0, 1, 3);
  QCOMPARE(edit.selectedText(), QString("40"));
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  QCOMPARE(QPair(start, end), QPair(1, 3));
}

// The 91 from positions 3 and 4 goes to the clipboard, and the 00 behind it does not move up.
void TPortMaskEditTest::CutEmptiesTheSelection() {
  TPortMaskEdit edit;
  edit.SetFieldText("9100");
  edit.setSelection(3, 2);

  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);

  QCOMPARE(edit.FieldText(), QString("     00"));
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("91"));
}

// The standard menu's Paste and Delete would insert and remove characters.
void TPortMaskEditTest::MenuEditsKeepThePositions() {
  TPortMaskEdit edit;
  edit.SetFieldText("9100");
  QGuiApplication::clipboard()->setText("12");
  // Opens the context menu with an event, finds it as a child of the field and triggers the entry
  // whose text begins with name. The mnemonic mark is removed first, and only the start is
  // compared because the entry's text can go on with its shortcut.
  const auto trigger = [&edit](const QString& name) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&edit, &event);
    auto* menu = edit.findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text().remove(u'&').startsWith(name)) {
        action->trigger();
      }
    }
    // Otherwise the next call could find this menu instead of the one it opens.
    delete menu;
  };

  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  // The 12 fills positions 1 and 2, right before the 9, which an inserting paste would push along.
  edit.setCursorPosition(1);
  trigger("Paste");
  QCOMPARE(edit.FieldText(), QString(" 129100"));

  edit.setSelection(0, 3);
  trigger("Delete");
  QCOMPARE(edit.FieldText(), QString("   9100"));
  QCOMPARE(edited.count(), 2);
}

// Committed text arrives without key presses, yet must follow the rules of typing: 8 replaces the
// 9 at position 3, and the accented letter is refused without a signal, so the count stays at 1.
void TPortMaskEditTest::InputMethodCommitOverwrites() {
  TPortMaskEdit edit;
  edit.SetFieldText("9100");
  edit.setCursorPosition(3);

  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  QInputMethodEvent digits;
  digits.setCommitString("8");
  QApplication::sendEvent(&edit, &digits);
  QInputMethodEvent letter;
  letter.setCommitString("\u00e9");
  QApplication::sendEvent(&edit, &letter);

  QCOMPARE(edit.FieldText(), QString("   8100"));
  QCOMPARE(edited.count(), 1);
}

// The other field takes the focus first, so that the port field gets its focus-in after 9100 has
// been written. That is the text Escape must bring back once 12 has been typed into positions 0
// and 1. Focus needs an active window, hence the wait.
void TPortMaskEditTest::EscapeRestoresTheTextAtFocusIn() {
  QWidget window;
  auto* other = new QLineEdit(&window);
  auto* edit = new TPortMaskEdit(&window);
  edit->move(0, 30);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  other->setFocus();
  edit->SetFieldText("9100");
  edit->setFocus();
  QVERIFY(edit->hasFocus());
  edit->setCursorPosition(0);
  QTest::keyClicks(edit, "12");
  QCOMPARE(edit->FieldText(), QString("12 9100"));

  QSignalSpy edited(edit, &QLineEdit::textEdited);
  // Built by hand so that isAccepted() can be read afterwards. An accepted Escape does not travel
  // on to the parent widget.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit, &escape);

  QVERIFY(escape.isAccepted());
  QCOMPARE(edit->FieldText(), QString("   9100"));
  QCOMPARE(edited.count(), 1);
}

void TPortMaskEditTest::EnterIsLeftToTheOwner() {
  TPortMaskEdit edit;
  QSignalSpy returnPressed(&edit, &QLineEdit::returnPressed);
  // Return and the keypad's Enter both have to emit returnPressed and still leave the event
  // ignored, so that it can go on to a parent.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QVERIFY(!enter.isAccepted());
  }
  QCOMPARE(returnPressed.count(), 2);
}

}  // namespace vantrel

QTEST_MAIN(vantrel::TPortMaskEditTest)
#include "port_mask_edit_test.moc"
