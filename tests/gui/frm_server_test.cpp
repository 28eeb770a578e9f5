// The main window with a real server on loopback: applies from the fields, the busy lock, a
// job reaching both views and the state icon, the layout, saving, copying and the menus.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/posix_process_launcher.h"
#include "fake_host.h"
#include "gui/form_help.h"
#include "gui/frm_server.h"
#include "gui/hyper_link_label.h"
#include "gui/limited_edit.h"
#include "gui/line_view.h"
#include "gui/panel.h"
#include "gui/pictures.h"
#include "gui/port_mask_edit.h"
#include "gui/splitter.h"
#include "gui/sys_tray_icon.h"
#include "loopback_sender.h"
#include "when_modal.h"

namespace vantrel {
namespace {

using testing::WhenModal;

// Sends one job and waits for the server to close the connection.
void SendJob(int port, const std::string& data) {
  QCOMPARE(testing::SendJob("127.0.0.1", port, data), testing::TEnding::Closed);
}

QStringList Lines(const TLineView* view) {
  QStringList lines;
  for (int i = 0; i < view->LineCount(); ++i) {
    const std::string line = view->Line(i);
    lines.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
  }
  return lines;
}

// Confirms the save dialog with a file name, noting the name it opened with.
void ConfirmSave(const QString& name, QString* opened_with = nullptr) {
  WhenModal<QFileDialog>([name, opened_with](QFileDialog* dialog) {
    if (opened_with != nullptr) {
      *opened_with = dialog->selectedFiles().value(0);
    }
    // As the user types it into the dialog's name field.
    auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(typed != nullptr);
    typed->setText(name);
    // The dialog's own accept, which checks and takes the chosen name.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  });
}

// What a message box showed.
struct TBoxSeen {
  QString Text;
  QString Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Notes and confirms the next message box.
void ConfirmBox(TBoxSeen& seen) {
  WhenModal<QMessageBox>([&seen](QMessageBox* box) {
    seen = {box->text(), box->windowTitle(), box->icon()};
    box->accept();
  });
}

QByteArray Contents(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class TfrmServerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setApplicationName("Vantrel"); }

  void init() {
    FTemp = std::make_unique<QTemporaryDir>();
    FWindow = std::make_unique<TfrmServer>(std::make_unique<TPosixProcessLauncher>());
    FWindow->FormCreate({"/I:127.0.0.1", "/P:0", "/T:" + FTemp->path().toStdString(), "/R:true", "/V"}, FHost);
    QTRY_COMPARE(StatusCount("Binding Changed"), 1);
  }

  void cleanup() {
    FWindow.reset();
    FTemp.reset();
  }

  void jobReachesBothViewsAndTheStateIcon() {
    QSignalSpy icons(FWindow.get(), &TfrmServer::StateIconChanged);
    SendJob(Port(), "A\r\nB\nC");
    QTRY_COMPARE(icons.count(), 3);
    QCOMPARE(icons[0][0].toInt(), 1);
    QCOMPARE(icons[1][0].toInt(), 2);
    QCOMPARE(icons[2][0].toInt(), 0);
    QCOMPARE(Lines(FWindow->MMData), QStringList({"A", "B", "C"}));
    // The application icon, which every title bar shows, is now the idle image.
    QCOMPARE(QApplication::windowIcon().pixmap(16).toImage(), StateIcon(0).pixmap(16).toImage());
    // The tray icon is given every state as well.
    QCOMPARE(FWindow->SysTrayIcon1->Icon().pixmap(16).toImage(), StateIcon(0).pixmap(16).toImage());
    QTRY_COMPARE(StatusCount("DisConnect"), 1);
    const QString job = FTemp->filePath(QString("I127.0.0.1P%1.PS").arg(Port()));
    QCOMPARE(Contents(job), QByteArray("A\r\nB\nC"));
    QVERIFY(FWindow->Edit3->isEnabled());

    // The next job shows the same icons again, not new ones: each new icon brings pictures of
    // its own into Qt's pixmap cache, which grew with every job.
    const qint64 idle = QApplication::windowIcon().cacheKey();
    SendJob(Port(), "D\n");
    QTRY_COMPARE(icons.count(), 6);
    QCOMPARE(QApplication::windowIcon().cacheKey(), idle);
    QCOMPARE(FWindow->SysTrayIcon1->Icon().cacheKey(), idle);
  }

  void appliesWhenAFieldIsLeftOrEnterPressed() {
    ShowActive();
    FWindow->Edit3->setFocus();
    FWindow->Edit3->selectAll();
    QTest::keyClicks(FWindow->Edit3, "127.0.0.1");
    QTest::keyClick(FWindow->Edit3, Qt::Key_Return);
    QTRY_COMPARE(StatusCount("Binding Changed"), 2);
    QCOMPARE(FWindow->Edit3->text(), QString("127.  0.  0.  1"));

    // The focus moving on leaves a field: to the Port field, then with Tab to the address.
    FWindow->MaskEdit2->setFocus();
    QTRY_COMPARE(StatusCount("Binding Changed"), 3);
    QTest::keyClick(FWindow->MaskEdit2, Qt::Key_Tab);
    QTRY_COMPARE(StatusCount("Binding Changed"), 4);
    QVERIFY(FWindow->Edit3->hasFocus());
  }

  void busyLockDisablesTheAddressFieldsWithoutAnApply() {
    ShowActive();
    QTest::keyClick(FWindow.get(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(FWindow->MaskEdit2->hasFocus());
    QTest::keyClick(FWindow.get(), Qt::Key_R, Qt::AltModifier);
    QVERIFY(FWindow->Edit2->hasFocus());
    FWindow->Edit3->setFocus();
    QTRY_COMPARE(StatusCount("Binding Changed"), 2);  // the Port field was left
    FWindow->SetAddressLock(true);
    QTRY_VERIFY(!FWindow->Edit3->isEnabled());
    QVERIFY(FWindow->Edit3->isReadOnly());
    QVERIFY(!FWindow->MaskEdit2->isEnabled());
    QVERIFY(FWindow->MaskEdit2->isReadOnly());
    QVERIFY(FWindow->MMStatus->hasFocus());
    // Alt+P cannot reach the locked field.
    QTest::keyClick(FWindow.get(), Qt::Key_P, Qt::AltModifier);
    QVERIFY(FWindow->MMStatus->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(StatusCount("Binding Changed"), 2);
    FWindow->SetAddressLock(false);
    QTRY_VERIFY(FWindow->Edit3->isEnabled());
    QVERIFY(!FWindow->MaskEdit2->isReadOnly());
  }

  void anErrorOfAHandlerIsShownAndTheProgramGoesOn() {
    ShowActive();
    FWindow->Settings().Write(TSetting::Port, "abc");
    QTRY_COMPARE(FWindow->MaskEdit2->FieldText(), QString("    abc"));
    TBoxSeen seen;
    ConfirmBox(seen);
    FWindow->MaskEdit2->setFocus();
    QTest::keyClick(FWindow->MaskEdit2, Qt::Key_Return);
    QTRY_COMPARE(seen.Text, QString::fromUtf8("'abc' ist kein gültiger Integerwert."));
    QCOMPARE(seen.Caption, QString("Vantrel"));
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    // The server stays inactive until an apply succeeds.
    QVERIFY(!FWindow->Server().Active());
    FWindow->MaskEdit2->selectAll();
    QTest::keyClicks(FWindow->MaskEdit2, "0");
    QTest::keyClick(FWindow->MaskEdit2, Qt::Key_Return);
    QTRY_VERIFY(FWindow->Server().Active());
    SendJob(Port(), "x\n");
    QTRY_COMPARE(StatusCount("DisConnect"), 1);
  }

  // What the user changes in a field is stored as the field shows it; what the program shows
  // there is no change of the user's.
  void userEditsReachTheSettings() {
    ShowActive();
    struct TCase {
      const char* What;
      TSetting Setting;
      std::function<void()> Edit;
      std::string Stored;
    };
    TfrmServer& window = *FWindow;
    // The port the field shows when it gets the focus, which Escape brings back.
    const std::string bound = window.Settings().Read(TSetting::Port);
    QTRY_COMPARE(window.MaskEdit2->FieldText().toStdString(), bound);
    const auto typed = [](QLineEdit* field, const QString& text) {
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, text);
    };
    const auto pasted = [](QLineEdit* field, const QString& text) {
      QGuiApplication::clipboard()->setText(text);
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    };
    // In this order: the focus leaves the Port field only with a port that can be applied.
    const TCase cases[] = {
        {"Run typed", TSetting::Converter, [&] { typed(window.Edit2, "gs"); }, "gs"},
        {"Temp. typed", TSetting::TempDirectory, [&] { typed(window.Edit1, "/var/tmp/"); }, "/var/tmp/"},
        {"port typed", TSetting::Port, [&] { typed(window.MaskEdit2, "91"); }, "91     "},
        {"port pasted", TSetting::Port, [&] { pasted(window.MaskEdit2, "00"); }, "9100   "},
        {"port Backspace", TSetting::Port, [&] { QTest::keyClick(window.MaskEdit2, Qt::Key_Backspace); }, "910    "},
        {"port written by the program", TSetting::Port, [&] { window.MaskEdit2->SetFieldText("4711"); }, "910    "},
        {"port Escape", TSetting::Port, [&] { QTest::keyClick(window.MaskEdit2, Qt::Key_Escape); }, bound},
        {"address pasted", TSetting::Address,
         [&] {
           window.Edit3->setFocus();
           window.Edit3->selectAll();
           pasted(window.Edit3, "127.0.0.1");
         },
         "127.0.0.1"},
        {"address written by the program", TSetting::Address, [&] { window.Edit3->setText("10.0.0.1"); }, "127.0.0.1"},
    };
    for (const TCase& edit : cases) {
      edit.Edit();
      const std::string stored = FWindow->Settings().Read(edit.Setting);
      QVERIFY2(stored == edit.Stored, qPrintable(QString("%1: %2").arg(edit.What, QString::fromStdString(stored))));
    }
  }

  void panelsAndThePortAreNamedForScreenReaders() {
    const auto name = [](QWidget* widget) {
      return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QCOMPARE(name(FWindow->PanelStatus), QString("Status"));
    QCOMPARE(name(FWindow->PanelData), QString("Data"));
    QAccessibleInterface* const port = QAccessible::queryAccessibleInterface(FWindow->MaskEdit2);
    QCOMPARE(port->text(QAccessible::Name), QString("Port"));
    QCOMPARE(port->text(QAccessible::Value), FWindow->MaskEdit2->FieldText().trimmed());
    QVERIFY(!port->text(QAccessible::Value).contains(u'_'));
  }

  void layoutKeepsTheDataPanelAndTheSplitterLimits() {
    ShowActive();
    const int menu = FWindow->menuBar()->height();
    QCOMPARE(FWindow->ClientArea->size(), QSize(432, 438));
    QCOMPARE(FWindow->PanelStatus->height(), 211);
    QCOMPARE(FWindow->PanelData->height(), 222);
    QCOMPARE(FWindow->minimumSize(), QSize(432, 284 + menu));

    FWindow->resize(600, 438 + menu + 100);
    QTRY_COMPARE(FWindow->PanelStatus->height(), 311);
    QCOMPARE(FWindow->PanelData->height(), 222);
    QCOMPARE(FWindow->MMData->width(), 415 + 168);
    QCOMPARE(FWindow->Edit2->width(), 360 + 168);

    emit FWindow->Splitter1->Moved(0);
    QTRY_VERIFY(!FWindow->PanelData->isVisible());
    QCOMPARE(FWindow->PanelStatus->height(), 538 - 5);

    emit FWindow->Splitter1->Moved(300);
    // At the smallest height the status panel keeps its least height and the data panel gives way.
    FWindow->resize(432, 284 + menu);
    QTRY_COMPARE(FWindow->ClientArea->height(), 284);
    QCOMPARE(FWindow->PanelStatus->height(), 175);
    QCOMPARE(FWindow->PanelData->height(), 284 - 180);
    // Dragged all the way up in so small a window, the data panel can only be shut.
    QCOMPARE(FWindow->Splitter1->DataHeightFor(0, 284), 0);
  }

  void saveWritesTheViewAndReplacesTheFile() {
    const QString name = FTemp->filePath("saved.txt");
    QFile old(name);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older, longer content");
    old.close();

    FWindow->ClearData();
    QTRY_COMPARE(FWindow->MMData->LineCount(), 0);
    ConfirmSave(name);
    FWindow->SaveData->trigger();
    QCOMPARE(Contents(name), QByteArray());

    const int before = FWindow->MMStatus->LineCount();
    FWindow->AddStatusLines({"one", "two"});
    QTRY_COMPARE(FWindow->MMStatus->LineCount(), before + 2);
    QString opened_with;
    ConfirmSave(name, &opened_with);
    FWindow->SaveStatus->trigger();
    QCOMPARE(opened_with, name);
    QVERIFY(Contents(name).endsWith("\r\none\r\ntwo\r\n"));
    QCOMPARE(Contents(name).count("\r\n"), before + 2);
    QCOMPARE(Contents(name).count('\n'), before + 2);
  }

  // Enter in the name field while the name's completion is on offer: the dialog takes the name
  // and goes, and so does the completion's pop-up, which would otherwise take the next key.
  void saveByEnterWhileANameIsOfferedLeavesNoPopUp() {
    ShowActive();
    QFile offered(FTemp->filePath("ausgabe1.txt"));
    QVERIFY(offered.open(QIODevice::WriteOnly));
    offered.close();
    QPointer<QAbstractItemView> popup;
    WhenModal<QFileDialog>([this, &popup](QFileDialog* dialog) {
      auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(typed != nullptr && typed->completer() != nullptr);
      // Typed once the dialog is active, as a pop-up closes when the activation moves; the
      // completion comes once the folder is read (offered again until then), and Enter then goes
      // to the pop-up first, as it would on a desktop.
      auto* user = new QTimer(dialog);
      connect(user, &QTimer::timeout, [this, user, dialog, typed, &popup] {
        if (typed->text() != FTemp->filePath("ausgabe1")) {
          if (!dialog->isActiveWindow()) {
            return;
          }
          typed->setFocus();
          typed->clear();
          QTest::keyClicks(typed, FTemp->filePath("ausgabe1"));
        } else if (QAbstractItemView* shown = typed->completer()->popup(); shown->isVisible()) {
          user->stop();
          popup = shown;
          QTest::keyClick(shown, Qt::Key_Return);
        } else {
          typed->completer()->complete();
        }
      });
      user->start(10);
    });
    FWindow->SaveStatus->trigger();
    QVERIFY(popup != nullptr);
    QVERIFY(!popup->isVisible());
    QVERIFY(QFileInfo::exists(FTemp->filePath("ausgabe1")));
  }

  void saveFailureShowsTheErrorText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("cannot be created")
        << "/nonexistent-directory/x.txt"
        << "Datei /nonexistent-directory/x.txt kann nicht erstellt werden: Datei oder Verzeichnis nicht gefunden.";
    QTest::newRow("device full") << "/dev/full"
                                 << "Stream-Schreibfehler: Kein Platz mehr auf dem Datenträger.";
  }

  void saveFailureShowsTheErrorText() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    ConfirmSave(name);
    TBoxSeen seen;
    ConfirmBox(seen);
    FWindow->SaveStatus->trigger();
    QTRY_COMPARE(seen.Text, message);
    QCOMPARE(seen.Icon, QMessageBox::Critical);
  }

  // The view keeps up with lines that arrive after it has shown some, a line in pieces
  // included, and a clear by the user leaves it to the lines that follow.
  void dataLinesKeepComingAndAClearEmptiesTheView() {
    FWindow->AddDataLines("a\n");
    QTRY_COMPARE(FWindow->MMData->LineCount(), 1);
    FWindow->AddDataLines("b\nc");
    QTRY_COMPARE(Lines(FWindow->MMData), QStringList({"a", "b", "c"}));
    FWindow->AddDataLines("d\n");
    QTRY_COMPARE(Lines(FWindow->MMData), QStringList({"a", "b", "cd"}));
    FWindow->ClearDataAction->trigger();
    QCOMPARE(FWindow->MMData->LineCount(), 0);
    FWindow->AddDataLines("e\n");
    QTRY_COMPARE(Lines(FWindow->MMData), QStringList({"e"}));
  }

  void copySelectionAndCopyAll() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    FWindow->CopySelStatus->trigger();
    QCOMPARE(clipboard->text(), QString("before"));

    FWindow->AddDataLines("x\ny\n");
    QTRY_COMPARE(FWindow->MMData->LineCount(), 2);
    FWindow->CopyAllData->trigger();
    QCOMPARE(clipboard->text(), QString("x\r\ny\r\n"));
    QVERIFY(FWindow->MMData->HasSelection());
    QCOMPARE(FWindow->MMData->SelectedText(), QString("x\r\ny\r\n"));
  }

  // A large job reaches the view from its job file; a copy of it on the clipboard, read only
  // when pasted, still gives that job after the next job has rewritten the file.
  void aLargeJobIsShownWholeAndItsCopyOutlivesTheNextJob() {
    std::string job;
    QString text;
    for (int line = 0; job.size() < (std::size_t{3} << 20); ++line) {
      const std::string content = "line " + std::to_string(line);
      job += content + "\n";
      text += QString::fromStdString(content) + "\r\n";
    }
    SendJob(Port(), job);
    QTRY_COMPARE(StatusCount("DisConnect"), 1);
    QTRY_COMPARE(FWindow->MMData->CharacterCount(), text.size());
    FWindow->CopyAllData->trigger();

    SendJob(Port(), "next\n");
    QTRY_COMPARE(StatusCount("DisConnect"), 2);
    QTRY_COMPARE(Lines(FWindow->MMData), QStringList({"next"}));
    QVERIFY(QGuiApplication::clipboard()->text() == text);
    QCOMPARE(StatusCount("Kopie"), 0);
  }

  void menusShowTheirCaptionsWithAccessKeys_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("Datei")
        << "Datei1"
        << QStringList{"&Status speichern", "S&tatus leeren", "", "&Ausgabe speichern", "A&usgabe leeren", "",
                       "B&eenden"};
    QTest::newRow("Hilfe") << "Hilfe2" << QStringList{QString::fromUtf8("&Über"), "&Hilfe"};
    QTest::newRow("status view") << "PopupMenuStatus"
                                 << QStringList{"Status &leeren", "&Selektion in Zwischenablage",
                                                "&alles in Zwischenablage", "Status s&peichern"};
    QTest::newRow("data view") << "PopupMenuData"
                               << QStringList{"Ausgabe &leeren", "&Selektion in Zwischenablage",
                                              "&alles in Zwischenablage", "Ausgabe s&peichern"};
    QTest::newRow("tray") << "PopupMenu1" << QStringList{"&Hilfe", "", "B&eenden"};
  }

  void menusShowTheirCaptionsWithAccessKeys() {
    QFETCH(QString, menu);
    QFETCH(QStringList, captions);
    auto* found = FWindow->findChild<QMenu*>(menu);
    QVERIFY(found != nullptr);
    QStringList shown;
    for (const QAction* item : found->actions()) {
      shown.append(item->text());
    }
    QCOMPARE(shown, captions);
  }

  // A key that is harmless in one view's menu must not clear the other view.
  void popupMenusGiveEachKeyOneKindOfItem() {
    const QHash<QString, QString> kinds{{"Statusleeren2", "clear"},
                                        {"Ausgabeleeren2", "clear"},
                                        {"SelektioninZwischenablage1", "copy selection"},
                                        {"SelektioninZwischenablage2", "copy selection"},
                                        {"allesinZwischenablage1", "copy all"},
                                        {"allesinZwischenablageC1", "copy all"},
                                        {"Statusspeichern1", "save"},
                                        {"Ausgabespeichern2", "save"}};
    QHash<int, QString> kindOfKey;
    for (const QMenu* menu : {FWindow->PopupMenuStatus, FWindow->PopupMenuData}) {
      for (const QAction* item : menu->actions()) {
        QVERIFY2(kinds.contains(item->objectName()), qPrintable(item->objectName()));
        const QKeySequence key = QKeySequence::mnemonic(item->text());
        QVERIFY2(!key.isEmpty(), qPrintable(item->text()));
        const QString kind = kinds.value(item->objectName());
        QCOMPARE(kindOfKey.value(key[0].toCombined(), kind), kind);
        kindOfKey.insert(key[0].toCombined(), kind);
      }
    }
    QCOMPARE(kindOfKey.size(), 4);
  }

  void menuItemsRunTheirActions() {
    FWindow->AddDataLines("x\n");
    QTRY_COMPARE(FWindow->MMData->LineCount(), 1);
    FWindow->findChild<QAction*>("Ausgabeleeren2")->trigger();
    QCOMPARE(FWindow->MMData->LineCount(), 0);
  }

  void aboutBoxShowsTheNoticeAndTheVersion() {
    TBoxSeen seen;
    seen.Icon = QMessageBox::Critical;  // so that a box never seen fails the icon check
    int shownLines = 0;
    WhenModal<QMessageBox>([&seen, &shownLines](QMessageBox* box) {
      seen = {box->text(), box->windowTitle(), box->icon()};
      const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      QVERIFY(label != nullptr);
      shownLines = qRound(double(label->sizeHint().height()) / label->fontMetrics().lineSpacing());
      box->accept();
    });
    FWindow->About->trigger();
    QCOMPARE(seen.Text, kMakerNotice + "\nVersion 1.1.0.0");
    QCOMPARE(shownLines, 2);
    QCOMPARE(seen.Caption, QString("Vantrel"));
    QCOMPARE(seen.Icon, QMessageBox::NoIcon);
  }

  void helpAtStartOpensModallyBeforeTheWindowAndHelpOpensOnce() {
    TFormHelp help;
    FWindow->FormHelp = &help;
    FWindow->FShowHelp = true;
    bool window_shown_while_help_open = true;
    WhenModal<TFormHelp>([&](TFormHelp* modal) {
      window_shown_while_help_open = FWindow->isVisible();
      modal->close();
    });
    FWindow->show();
    QVERIFY(!window_shown_while_help_open);
    QVERIFY(FWindow->isVisible());
    QVERIFY(!FWindow->FShowHelp);

    FWindow->hide();
    FWindow->show();
    QVERIFY(!help.isVisible());

    FWindow->Help->trigger();
    FWindow->Help->trigger();
    QVERIFY(help.isVisible());
    QCOMPARE(QApplication::topLevelWidgets().count(&help), 1);
    FWindow->FormHelp = nullptr;
  }

  void restoredWhileTheStartHelpIsOpenTheWindowWaitsForIt() {
    TFormHelp help;
    FWindow->FormHelp = &help;
    FWindow->FShowHelp = true;
    bool shown_with_help = true;
    WhenModal<TFormHelp>([&](TFormHelp* modal) {
      // What a restore from the tray asks of the main window.
      FWindow->show();
      shown_with_help = FWindow->isVisible();
      modal->close();
    });
    FWindow->show();
    QVERIFY(!shown_with_help);
    QVERIFY(FWindow->isVisible());
    FWindow->FormHelp = nullptr;
  }

  void tabOrderStartsAtTheDataView() {
    ShowActive();
    QVERIFY(FWindow->MMData->hasFocus());
    QList<QWidget*> order;
    for (QWidget* next = FWindow->MMData->nextInFocusChain(); next != FWindow->MMData;
         next = next->nextInFocusChain()) {
      if (next->focusPolicy() & Qt::TabFocus) {
        order.append(next);
      }
    }
    const QList<QWidget*> expected{FWindow->MMStatus, FWindow->MaskEdit2, FWindow->Edit3,
                                   FWindow->Edit2,    FWindow->Edit1,     FWindow->HyperLinkLabel1};
    QCOMPARE(order, expected);
  }

  void shutdownCutsAnOpenJobWhileTheWindowExists() {
    QSignalSpy icons(FWindow.get(), &TfrmServer::StateIconChanged);
    testing::TSender sender("127.0.0.1", Port());
    sender.Send("open\n");
    QTRY_COMPARE(Lines(FWindow->MMData), QStringList{"open"});

    // A job cut by the program's end is not whole: named, kept as it arrived, no converter.
    FWindow->Shutdown();
    QTRY_COMPARE(StatusCount("vom Server beendet"), 1);
    QCOMPARE(StatusCount("DisConnect"), 1);
    QTRY_COMPARE(icons.count(), 2);
    QCOMPARE(StatusCount("Run Programm"), 0);
    QCOMPARE(Contents(FTemp->filePath(QString("I127.0.0.1P%1.PS").arg(Port()))), QByteArray("open\n"));
  }

  void withoutATrayTheProgramStaysOnTheTaskbar() {
    // No tray here: minimising must not hide the program where nothing could bring it back.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QCOMPARE(StatusCount("kein Infobereich"), 1);
    QVERIFY(!FWindow->SysTrayIcon1->HideOnMinimze());
    QVERIFY(!FWindow->SysTrayIcon1->IconOnMinimze());
    QVERIFY(!FWindow->SysTrayIcon1->StartMinimized());  // /V
    QCOMPARE(FWindow->SysTrayIcon1->Hint(), QString("Vantrel"));
    QCOMPARE(FWindow->SysTrayIcon1->PopUpMenu(), FWindow->PopupMenu1);
  }

  void quitWhileTheStartHelpIsOpenEndsIt() {
    TFormHelp help;
    FWindow->FormHelp = &help;
    FWindow->FShowHelp = true;
    // Before the application's loop runs, the help window's is the only one to end.
    WhenModal<TFormHelp>([this](TFormHelp*) { FWindow->Quit->trigger(); });
    FWindow->show();
    QVERIFY(!help.isVisible());
    QVERIFY(FWindow->QuitRequested());
    FWindow->FormHelp = nullptr;
  }

  void closingTheWindowQuits() {
    ShowActive();
    QTimer::singleShot(0, FWindow.get(), &QWidget::close);
    QTimer::singleShot(5000, [] { QApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
  }

 private:
  int Port() { return FWindow->Server().Port(); }

  int StatusCount(const QString& word) {
    int count = 0;
    for (const QString& line : Lines(FWindow->MMStatus)) {
      count += line.contains(word) ? 1 : 0;
    }
    return count;
  }

  void ShowActive() {
    FWindow->show();
    QApplication::setActiveWindow(FWindow.get());
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
  }

  testing::TFakeHost FHost;
  std::unique_ptr<QTemporaryDir> FTemp;
  std::unique_ptr<TfrmServer> FWindow;
};

}  // namespace vantrel

QTEST_MAIN(vantrel::TfrmServerTest)
#include "frm_server_test.moc"
