// The tray icon component against a shell that records: the start timer, the way into the
// tray and out, the icon and tip records, the options, the mouse, and destruction. Then over
// the desktop's shell with a real main window: into the tray and back as the user sees it.
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "gui/qt_tray_shell.h"
#include "gui/sys_tray_icon.h"
#include "gui/tray_shell.h"

namespace vantrel {
namespace {

// Checks a tray icon component twice: against a shell that only records calls, and against the Qt
// shell with a real window and dialog. The component acts on the shell, and window messages reach
// it through the hook it registers there. Recording tests call that hook or a setter and then
// compare the list of calls, whose order matters. The start timer ticks only when the event loop
// runs, so a test has to run it to see the start action. The tray icon must be destroyed before
// its shell, because its destructor still calls the shell.
class TRecordingShell : public TTrayShell {
 public:
  void NotifyIcon(TTrayCall call, const TTrayRecord& record) override {
    // Records grows only here, while Calls also lists the other shell calls, so an index into one
    // does not fit the other.
    Records.append(record);
    switch (call) {
      case TTrayCall::Add:
        Calls.append("add");
        break;
      case TTrayCall::Modify:
        Calls.append("modify");
        break;
      case TTrayCall::Delete:
        Calls.append("delete");
        break;
    }
  }
  void HookApplication(TAppHook hook) override {
    // Tests deliver window messages by calling this stored hook. Its result tells whether the
    // component handled the message.
    Hook = std::move(hook);
    Calls.append("hook");
  }
  void UnhookApplication() override {
    // Emptied so that a test can see that the hook is gone.
    Hook = nullptr;
    Calls.append("unhook");
  }
  void MinimizeApplication() override { Calls.append("minimize"); }
  void RestoreApplication() override { Calls.append("restore"); }
  void BringApplicationToFront() override { Calls.append("front"); }
  void ShowApplicationWindow(int command) override { Calls.append(QString("show %1").arg(command)); }
  bool IsIconic() override { return Iconic; }
  bool IsWindowVisible() override { return Visible; }
  QPoint CursorPos() override { return {40, 50}; }

  QStringList Calls;
  QList<TTrayRecord> Records;
  TAppHook Hook;
  bool Iconic = false;
  bool Visible = true;
};

// One flat colour makes icons easy to tell apart when their pixmaps are compared as images.
QIcon Picture(Qt::GlobalColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(color);
  return QIcon(pixmap);
}

// The program as the desktop runs it: a main window with the shell, the component configured
// as the main window configures it, and an open dialog that goes and comes with the program.
struct TDesktop {
  explicit TDesktop(bool tray, bool start_minimized) {
    // The shell must exist before the tray icon that refers to it. The options are set before the
    // event loop runs, so the start tick already finds them.
    Shell = new TQtTrayShell(Main);
    Tray = std::make_unique<TSysTrayIcon>(nullptr, *Shell, Picture(Qt::gray), "Vantrel");
    Tray->SetHideOnMinimze(tray);
    Tray->SetIconOnMinimze(tray);
    Tray->SetStartMinimized(start_minimized);
    Main.show();
    Dialog.show();
  }
  // The tray icon goes first, while the shell and the main window it works on still exist.
  ~TDesktop() { Tray.reset(); }

  // Asks the window handle instead of the widget, as the two can differ in what they report. The
  // handle exists because the constructor has shown the dialog.
  bool DialogShown() const { return Dialog.windowHandle()->isVisible(); }
  // A click on the icon.
  void Click() {
    // No menus are set here, so the press does nothing by itself and the release restores the
    // program.
    Tray->AppHook(WM_TRAYCALLBACK, 1, WM_LBUTTONDOWN);
    Tray->AppHook(WM_TRAYCALLBACK, 1, WM_LBUTTONUP);
  }

  QWidget Main;
  // Declared after Main, so it is destroyed first. In the other order Main would delete this
  // member as its child.
  QDialog Dialog{&Main};
  TQtTrayShell* Shell = nullptr;
  std::unique_ptr<TSysTrayIcon> Tray;
};

}  // namespace

class TSysTrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FShell = std::make_unique<TRecordingShell>();
    FTray = std::make_unique<TSysTrayIcon>(nullptr, *FShell, Picture(Qt::gray), "Vantrel");
    // Construction has recorded "hook", and clearing it lets each test compare with its own calls
    // alone.
    FShell->Calls.clear();
  }

  void cleanup() {
    // The tray icon's destructor calls the shell, so the shell has to be released second.
    FTray.reset();
    FShell.reset();
  }

  // Uses a shell of its own, since init() has already cleared the calls that construction makes.
  // Nothing is added to the tray yet, and the three options start as false.
  void constructionTakesTheApplicationsIconAndTitle() {
    TRecordingShell shell;
    TSysTrayIcon tray(nullptr, shell, Picture(Qt::gray), "Vantrel");
    QCOMPARE(shell.Calls, QStringList{"hook"});
    QCOMPARE(tray.Flags(), NIF_MESSAGE | NIF_ICON | NIF_TIP);
    QCOMPARE(tray.Hint(), QString("Vantrel"));
    QVERIFY(!tray.Icon().isNull());
    QVERIFY(!tray.SysTray());
    QVERIFY(!tray.HideOnMinimze() && !tray.IconOnMinimze() && !tray.StartMinimized());
  }

  void startTimerTicksOnce_data() {
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("action");
    QTest::newRow("into the tray") << true << "minimize";
    QTest::newRow("to the front") << false << "front";
  }

  void startTimerTicksOnce() {
    QFETCH(bool, minimized);
    QFETCH(QString, action);
    // Set after construction but before the event loop runs, which shows that the option is read
    // at the tick.
    FTray->SetStartMinimized(minimized);
    QTRY_COMPARE(FShell->Calls, QStringList{action});
    // The timer is gone after its tick, so nothing repeats the start.
    QTRY_VERIFY(FTray->findChildren<QTimer*>().isEmpty());
    QCOMPARE(FShell->Calls, QStringList{action});
  }

  // Each row gives the two options, the size messages in order, the expected calls and whether the
  // icon is shown at the end. With both options, minimising adds the icon before it hides the
  // window, so the program is not left without either. Restoring only deletes the icon, and only
  // if there is one.
  void sizeMessagesMoveTheProgramIntoTheTrayAndOut_data() {
    QTest::addColumn<bool>("hide");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QList<unsigned>>("sizes");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("shown");
    const QList<unsigned> minimize_restore{SIZE_MINIMIZED, SIZE_RESTORED};
    QTest::newRow("both: into the tray") << true << true << QList<unsigned>{SIZE_MINIMIZED}
                                         << QStringList{"add", "show 0"} << true;
    QTest::newRow("both: and out") << true << true << minimize_restore << QStringList{"add", "show 0", "delete"}
                                   << false;
    QTest::newRow("both: maximised deletes too") << true << true << QList<unsigned>{SIZE_MINIMIZED, SIZE_MAXIMIZED}
                                                 << QStringList{"add", "show 0", "delete"} << false;
    QTest::newRow("both: max show and hide change nothing")
        << true << true << QList<unsigned>{SIZE_MINIMIZED, 3, 4} << QStringList{"add", "show 0"} << true;
    QTest::newRow("both: restored twice")
        << true << true << QList<unsigned>{SIZE_RESTORED, SIZE_RESTORED} << QStringList{} << false;
    QTest::newRow("icon only keeps the taskbar button")
        << false << true << QList<unsigned>{SIZE_MINIMIZED} << QStringList{"add"} << true;
    QTest::newRow("neither touches the tray") << false << false << minimize_restore << QStringList{} << false;
  }

  void sizeMessagesMoveTheProgramIntoTheTrayAndOut() {
    QFETCH(bool, hide);
    QFETCH(bool, icon);
    QFETCH(QList<unsigned>, sizes);
    QFETCH(QStringList, calls);
    QFETCH(bool, shown);
    FTray->SetHideOnMinimze(hide);
    FTray->SetIconOnMinimze(icon);
    // Only the calls made by the messages below are to be compared, not those of the setup.
    FShell->Calls.clear();
    for (unsigned size : sizes) {
      // The hook acts on the message but reports it as not handled.
      QVERIFY(!FShell->Hook(WM_SIZE, size, 0));
    }
    QCOMPARE(FShell->Calls, calls);
    QCOMPARE(FTray->SysTray(), shown);
  }

  // Follows the record through its changes. An empty hint drops NIF_TIP, a null icon drops
  // NIF_ICON, and NIF_MESSAGE stays. While the icon is not shown, changes are kept without a shell
  // call; once it is shown, each of the three changes sends one "modify".
  void iconAndHintMakeTheRecord() {
    const QIcon green = Picture(Qt::green);
    FTray->SetIcon(&green);
    FTray->SetHint("");
    QCOMPARE(FShell->Calls, QStringList{});  // not shown: no shell call

    FTray->SetSysTray(true);
    // The second write changes nothing, so a single "add" is expected.
    FTray->SetSysTray(true);
    QCOMPARE(FShell->Calls, QStringList{"add"});
    QCOMPARE(FShell->Records.last().Flags, NIF_MESSAGE | NIF_ICON);
    // Without a hint every byte of the tip has to be zero.
    QCOMPARE(FShell->Records.last().Tip, (std::array<char, kTipSize>{}));
    // QIcon has no comparison of its own, so the drawn images are compared.
    QCOMPARE(FShell->Records.last().Icon.pixmap(16).toImage(), green.pixmap(16).toImage());

    const QIcon red = Picture(Qt::red);
    FTray->SetIcon(&red);
    QCOMPARE(FShell->Calls, (QStringList{"add", "modify"}));
    QCOMPARE(FShell->Records.last().Icon.pixmap(16).toImage(), red.pixmap(16).toImage());

    FTray->SetIcon(nullptr);
    QCOMPARE(FShell->Records.last().Flags, NIF_MESSAGE);
    QVERIFY(FShell->Records.last().Icon.isNull());
    QVERIFY(FTray->Icon().isNull());

    FTray->SetHint("Vantrel");
    QCOMPARE(FShell->Records.last().Flags, NIF_MESSAGE | NIF_TIP);
    QCOMPARE(QByteArray(FShell->Records.last().Tip.data()), QByteArray("Vantrel"));

    FTray->SetSysTray(false);
    FTray->SetSysTray(false);
    QCOMPARE(FShell->Calls, (QStringList{"add", "modify", "modify", "modify", "delete"}));
  }

  void longHintIsCutToTheTip() {
    // 62 ASCII bytes and a two-byte letter: the letter does not fit whole and goes.
    const QString hint = QString(62, u'x') + QString::fromUtf8("ä") + "more";
    FTray->SetHint(hint);
    // The cut is made when the hint is set, so Hint() returns the short text before anything is
    // sent. What follows the dropped letter goes too: the result is a beginning of the hint, with
    // no m moved up into the free byte.
    QCOMPARE(FTray->Hint(), QString(62, u'x'));
    FTray->SetSysTray(true);
    QCOMPARE(QByteArray(FShell->Records.last().Tip.data()), QByteArray(62, 'x'));
  }

  // The first three columns describe the state at the time of the write. A write acts only on a
  // minimised program. Written as false in the tray, it shows the window before deleting the icon;
  // written as true on the taskbar, it hides the window and then adds the icon.
  void writingHideOnMinimze_data() {
    QTest::addColumn<bool>("iconic");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("false in the tray: back on the taskbar")
        << true << false << true << false << QStringList{"show 7", "delete"};
    QTest::newRow("true minimised on the taskbar: into the tray")
        << true << true << false << true << QStringList{"show 0", "add"};
    QTest::newRow("true while open: stored only") << false << true << false << true << QStringList{};
    QTest::newRow("false while open: stored only") << false << true << false << false << QStringList{};
  }

  void writingHideOnMinimze() {
    QFETCH(bool, iconic);
    QFETCH(bool, visible);
    QFETCH(bool, shown);
    QFETCH(bool, value);
    QFETCH(QStringList, calls);
    // The opposite value goes in first, so that the write under test can be a change. The shell
    // still reports an open window at this point, so this write is only stored and does not
    // disturb the state set up next.
    FTray->SetHideOnMinimze(!value);
    FTray->SetSysTray(shown);
    FShell->Iconic = iconic;
    FShell->Visible = visible;
    FShell->Calls.clear();
    FTray->SetHideOnMinimze(value);
    // Writing the same value again must add no calls.
    FTray->SetHideOnMinimze(value);
    QCOMPARE(FShell->Calls, calls);
    QCOMPARE(FTray->HideOnMinimze(), value);
  }

  // With the window minimised, the option takes effect at once: true adds the icon and false
  // deletes it. Neither write shows or hides the window.
  void writingIconOnMinimzeWhileMinimisedOnTheTaskbar() {
    FShell->Iconic = true;
    FTray->SetIconOnMinimze(true);
    FTray->SetIconOnMinimze(false);
    QCOMPARE(FShell->Calls, (QStringList{"add", "delete"}));
  }

  // What a message does depends on the menus set. Without a left menu the release restores the
  // program, and with one the press opens the menu and the release is not handled. A double click
  // restores only in the row that has just the right menu. An empty popped column means that no
  // menu may open.
  void mouseMessages_data() {
    QTest::addColumn<bool>("left_menu");
    QTest::addColumn<bool>("right_menu");
    QTest::addColumn<unsigned>("mouse");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("popped");
    const QStringList restore{"restore", "front"};
    QTest::newRow("left down, no menus") << false << false << WM_LBUTTONDOWN << true << QStringList{} << "";
    QTest::newRow("left up, no menus: restore") << false << false << WM_LBUTTONUP << true << restore << "";
    QTest::newRow("double, no menus") << false << false << WM_LBUTTONDBLCLK << false << QStringList{} << "";
    QTest::newRow("right down, no menus") << false << false << WM_RBUTTONDOWN << true << QStringList{} << "";
    QTest::newRow("left down pops the left menu") << true << false << WM_LBUTTONDOWN << true << QStringList{} << "left";
    QTest::newRow("left up with a left menu") << true << false << WM_LBUTTONUP << false << QStringList{} << "";
    QTest::newRow("double with the right menu: restore") << false << true << WM_LBUTTONDBLCLK << true << restore << "";
    QTest::newRow("right down pops the right menu")
        << false << true << WM_RBUTTONDOWN << true << QStringList{} << "right";
    QTest::newRow("mouse move") << true << true << 0x200u << false << QStringList{} << "";
    QTest::newRow("right up") << true << true << 0x205u << false << QStringList{} << "";
  }

  void mouseMessages() {
    QFETCH(bool, left_menu);
    QFETCH(bool, right_menu);
    QFETCH(unsigned, mouse);
    QFETCH(bool, handled);
    QFETCH(QStringList, calls);
    QFETCH(QString, popped);
    QMenu left;
    left.addAction("left item");
    QMenu right;
    right.addAction("right item");
    FTray->SetLPopUpMenu(left_menu ? &left : nullptr);
    FTray->SetPopUpMenu(right_menu ? &right : nullptr);
    // The high half of the callback's lParam is not the mouse message's.
    QCOMPARE(FShell->Hook(WM_TRAYCALLBACK, 1, mouse | 0x10000), handled);
    QCOMPARE(FShell->Calls, calls);
    QCOMPARE(left.isVisible(), popped == "left");
    QCOMPARE(right.isVisible(), popped == "right");
    if (!popped.isEmpty()) {
      // The menu opens at the position that the recording shell gives as the cursor's.
      QCOMPARE((popped == "left" ? left : right).pos(), QPoint(40, 50));
    }
  }

  void otherMessagesAreNotHandled() { QVERIFY(!FShell->Hook(0x10, 0, 0)); }

  // The window manager reports a window's state late: what it says about the main window once
  // it has gone into the tray must neither take the icon away, which would leave the program
  // with no window and no icon, nor keep the window from coming back whole.
  void desktopIntoTheTrayAndBack_data() {
    QTest::addColumn<bool>("at_start");
    QTest::addColumn<QList<Qt::WindowStates>>("reports");
    const QList<Qt::WindowStates> none;
    const QList<Qt::WindowStates> normal{Qt::WindowNoState};
    const QList<Qt::WindowStates> minimized_normal{Qt::WindowMinimized, Qt::WindowNoState};
    const QList<Qt::WindowStates> maximized{Qt::WindowMaximized};
    QTest::newRow("start") << true << none;
    QTest::newRow("start, then normal reported") << true << normal;
    QTest::newRow("start, then minimised and normal reported") << true << minimized_normal;
    QTest::newRow("start, then maximised reported") << true << maximized;
    QTest::newRow("minimised") << false << none;
    QTest::newRow("minimised, then normal reported") << false << normal;
    QTest::newRow("minimised, then maximised reported") << false << maximized;
  }

  void desktopIntoTheTrayAndBack() {
    QFETCH(bool, at_start);
    QFETCH(QList<Qt::WindowStates>, reports);
    TDesktop desktop(true, at_start);
    if (at_start) {
      QTRY_VERIFY(desktop.Tray->SysTray());
    } else {
      // Waits until the start tick is over. With no start into the tray it brings the program to
      // the front, which could undo the minimising below.
      QTRY_VERIFY(desktop.Tray->findChildren<QTimer*>().isEmpty());
      QVERIFY(!desktop.Tray->SysTray());
      // The bit is added to the present state so that the other state flags are kept. The icon has
      // to be there as soon as the call returns.
      desktop.Main.setWindowState(desktop.Main.windowState() | Qt::WindowMinimized);
      QVERIFY(desktop.Tray->SysTray());
    }
    QTRY_VERIFY(!desktop.Main.isVisible());
    QVERIFY(!desktop.DialogShown());

    for (Qt::WindowStates state : reports) {
      desktop.Main.setWindowState(state);
    }
    // Lets work queued by the reports run before the checks, so that a delayed reaction is seen
    // too.
    QCoreApplication::processEvents();
    QVERIFY(desktop.Tray->SysTray());
    QVERIFY(!desktop.Main.isVisible());
    // The shell must go on calling the program minimised, whatever state was reported in the
    // meantime.
    QVERIFY(desktop.Shell->IsIconic());

    desktop.Click();
    QVERIFY(!desktop.Tray->SysTray());
    QVERIFY(desktop.Main.isVisible());
    QVERIFY(!desktop.Main.isMinimized());
    QVERIFY(desktop.DialogShown());
    // A second pass through the events shows that nothing left in the queue hides the window
    // again.
    QCoreApplication::processEvents();
    QVERIFY(desktop.Main.isVisible());
  }

  // With both tray options off, the start tick only minimises. The main window then still counts
  // as visible to Qt, while the dialog is hidden with it.
  void desktopWithoutATrayStaysOnTheTaskbar() {
    TDesktop desktop(false, true);
    QTRY_VERIFY(desktop.Main.isMinimized());
    QVERIFY(desktop.Main.isVisible());
    QVERIFY(!desktop.DialogShown());
    QVERIFY(!desktop.Tray->SysTray());

    // Restored from the taskbar, the dialog comes back with it.
    desktop.Main.showNormal();
    QVERIFY(!desktop.Shell->IsIconic());
    QVERIFY(desktop.DialogShown());
  }

  void destructionDeletesAShownIcon_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("shown") << true << QStringList{"unhook", "delete"};
    QTest::newRow("not shown") << false << QStringList{"unhook"};
  }

  // The hook is given up first and a shown icon is deleted after it. An icon that was not shown
  // must not cause a "delete".
  void destructionDeletesAShownIcon() {
    QFETCH(bool, shown);
    QFETCH(QStringList, calls);
    FTray->SetSysTray(shown);
    // Drops the "add" of the shown row, leaving only what the destructor does.
    FShell->Calls.clear();
    // Destroyed here while the shell lives on to be examined. The reset in cleanup() then finds
    // nothing to do.
    FTray.reset();
    QCOMPARE(FShell->Calls, calls);
    QVERIFY(!FShell->Hook);
  }

 private:
  // Declared before FTray, so that plain member destruction would also release the shell last.
  std::unique_ptr<TRecordingShell> FShell;
  std::unique_ptr<TSysTrayIcon> FTray;
};

}  // namespace vantrel

// Supplies main() with the application object that the widgets, timers and menus need.
QTEST_MAIN(vantrel::TSysTrayIconTest)
#include "sys_tray_icon_test.moc"
