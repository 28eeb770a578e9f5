// Qt's own texts in German once the translations are installed: the main window's save
// dialog and its fields' context menus, whose entries must still do their work in German.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "core/posix_process_launcher.h"
#include "gui/frm_server.h"
#include "gui/limited_edit.h"
#include "gui/port_mask_edit.h"
#include "gui/translations.h"

namespace vantrel {
namespace {

// Opens a field's context menu as a right click does; the menu belongs to the field.
QMenu* OpenContextMenu(QLineEdit* field) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(field, &event);
  return field->findChild<QMenu*>();
}

// An item's text as read, without its access key mark and its shortcut.
QString Read(const QAction* item) { return item->text().remove(u'&').section(u'\t', 0, 0); }

}  // namespace

class TTranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(InstallGermanTranslations(),
             "qtbase_de.qm is missing: scripts/install-deps.sh installs qt6-translations-l10n");
    FWindow = std::make_unique<TfrmServer>(std::make_unique<TPosixProcessLauncher>());
  }

  void cleanupTestCase() { FWindow.reset(); }

  void saveDialogSpeaksGerman() {
    const QFileDialog* dialog = FWindow->SaveDialog;
    QCOMPARE(dialog->windowTitle(), QString("Speichern unter"));
    QCOMPARE(dialog->findChild<QLabel*>("lookInLabel")->text(), QString("Suchen in:"));
    QCOMPARE(dialog->findChild<QLabel*>("fileNameLabel")->text(), QString("Datei&name:"));
    QStringList buttons;
    for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>("buttonBox")->buttons()) {
      buttons.append(button->text().remove(u'&'));
    }
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Abbrechen", "Speichern"}));
  }

  void fieldMenusSpeakGerman_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("items");
    const QString paste = QString::fromUtf8("Einfügen");
    const QString remove = QString::fromUtf8("Löschen");
    const QString all = QString::fromUtf8("Alles auswählen");
    const QStringList standard{
        QString::fromUtf8("Rückgängig"), "Wiederherstellen", "", "Ausschneiden", "Kopieren", paste, remove, "", all};
    QTest::newRow("IP-Address") << "Edit3" << standard;
    // The Port field's own menu, built from Qt's wording.
    QTest::newRow("Port") << "MaskEdit2" << QStringList{"Ausschneiden", "Kopieren", paste, remove, "", all};
    QTest::newRow("Run") << "Edit2" << standard;
  }

  void fieldMenusSpeakGerman() {
    QFETCH(QString, field);
    QFETCH(QStringList, items);
    QMenu* menu = OpenContextMenu(FWindow->findChild<QLineEdit*>(field));
    QVERIFY(menu != nullptr);
    QStringList read;
    for (const QAction* item : menu->actions()) {
      read.append(Read(item));
    }
    delete menu;
    QCOMPARE(read, items);
  }

  // The IP field finds its paste entry by Qt's text, which is now German.
  void germanPasteKeepsTheAddressLimit() {
    FWindow->Edit3->setText("192.168.");
    QGuiApplication::clipboard()->setText("100.200.300");
    QMenu* menu = OpenContextMenu(FWindow->Edit3);
    QVERIFY(menu != nullptr);
    for (QAction* item : menu->actions()) {
      if (Read(item) == QString::fromUtf8("Einfügen")) {
        item->trigger();
      }
    }
    delete menu;
    QCOMPARE(FWindow->Edit3->text(), QString("192.168.100.200"));
  }

 private:
  std::unique_ptr<TfrmServer> FWindow;
};

}  // namespace vantrel

QTEST_MAIN(vantrel::TTranslationsTest)
#include "translations_test.moc"
