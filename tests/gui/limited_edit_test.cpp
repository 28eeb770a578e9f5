// The IP-Address field's limit: on what the user types and pastes, not on what the program writes.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTestEventList>

#include "gui/limited_edit.h"

namespace vantrel {

// Drives a field limited to 15 characters through key events, the context menu and an input method
// commit, and compares the resulting text. The table-driven test runs once per row: it writes the
// starting text, places the selection, fills the clipboard and only then replays the row's events.
// The other two tests build their own events, as those routes bypass key presses.
class TLimitedEditTest : public QObject {
  Q_OBJECT

 private slots:
  void Entering_data();
  void Entering();
  void MenuPasteIsCut();
  void InputMethodCommitIsCut();
};

void TLimitedEditTest::Entering_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("selected");
  QTest::addColumn<QString>("clipboard");
  QTest::addColumn<QTestEventList>("events");
  QTest::addColumn<QString>("text");

  const auto keys = [](const QString& text) {
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
  };
  QTestEventList paste;
  paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
  const QString full = "192.168.100.200";
  const QString written = "192.168.100.200.300.";

  QTest::newRow("fifteen typed") << "" << 0 << 0 << "" << keys(full) << full;
  QTest::newRow("sixteenth refused") << "" << 0 << 0 << "" << keys(full + "1") << full;
  // Replacing the three selected characters leaves 12, so the typed one fits although the field
  // was full.
  QTest::newRow("typed over a selection at the limit") << full << 12 << 3 << "" << keys("1") << "192.168.100.1";
  QTest::newRow("longer written text kept") << written << 20 << 0 << "" << QTestEventList() << written;
  // At 20 characters the text is already over the limit: a key adds nothing, and the excess is not
  // trimmed either.
  QTest::newRow("typed onto longer written text") << written << 20 << 0 << "" << keys("1") << written;
  QTest::newRow("paste fits") << "192.168." << 8 << 0 << "1.2" << paste << "192.168.1.2";
  QTest::newRow("paste cut") << "192.168." << 8 << 0 << "100.200.300" << paste << full;
  // Replacing "192." leaves 11 characters and room for 4, so only "10.0" of the clipboard goes in,
  // ahead of "168.100.200".
  QTest::newRow("paste over a selection cut") << full << 0 << 4 << "10.0.0.1" << paste << "10.0168.100.200";
  QTest::newRow("paste onto longer written text") << written << 20 << 0 << "1" << paste << written;
}

void TLimitedEditTest::Entering() {
  QFETCH(QString, written);
  QFETCH(int, start);
  QFETCH(int, selected);
  QFETCH(QString, clipboard);
  QFETCH(QTestEventList, events);
  QFETCH(QString, text);

  TLimitedEdit edit;
  edit.SetMaxTyped(15);
  // Written after the limit is set, so the 20-character rows also show that setText is not cut.
  edit.setText(written);
  edit.setSelection(start, selected);
  QGuiApplication::clipboard()->setText(clipboard);

  events.simulate(&edit);

  QCOMPARE(edit.text(), text);
}

// The standard menu's Paste would insert the whole clipboard.
void TLimitedEditTest::MenuPasteIsCut() {
  TLimitedEdit edit;
  edit.SetMaxTyped(15);
  edit.setText("192.168.");
  QGuiApplication::clipboard()->setText("100.200.300");
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&edit, &event);
  auto* menu = edit.findChild<QMenu*>();
  QVERIFY(menu != nullptr);
  for (QAction* action : menu->actions()) {
    // The mnemonic's ampersand is removed first, and a prefix match tolerates a shortcut after the
    // word.
    if (action->text().remove(u'&').startsWith("Paste")) {
      action->trigger();
    }
  }
  delete menu;

  QCOMPARE(edit.text(), QString("192.168.100.200"));
}

void TLimitedEditTest::InputMethodCommitIsCut() {
  TLimitedEdit edit;
  edit.SetMaxTyped(15);
  edit.setText("192.168.100.20");

  QInputMethodEvent commit;
  // 14 characters leave room for one, so "0" is taken and "1" dropped.
  commit.setCommitString("01");
  QApplication::sendEvent(&edit, &commit);

  QCOMPARE(edit.text(), QString("192.168.100.200"));
}

}  // namespace vantrel

QTEST_MAIN(vantrel::TLimitedEditTest)
#include "limited_edit_test.moc"
