// The help window, its link label and the pictures it shows, under Qt Test without a display;
// the link and the logo also as screen readers see them.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "core/errors.h"
#include "core/help_text.h"
#include "gui/form_help.h"
#include "gui/hyper_link_label.h"
#include "gui/pictures.h"
#include "when_modal.h"

namespace vantrel {
namespace {

// Stands in for the desktop's mail program: records the links it is asked to open.
class TUrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Links in the order they were asked for. The tests compare the whole list, so a link opened
  // twice fails just as one not opened at all does.
  QList<QUrl> Opened;

 public slots:
  // QDesktopServices::setUrlHandler finds this by the name "Open" at run time, so it must stay a
  // slot taking one QUrl. The compiler does not notice if only one of the two names is changed.
  void Open(const QUrl& url) { Opened << url; }
};

// Finds a control by object name and type together, so a control of another class under the same
// name counts as absent. Absence ends the whole test program through qFatal: QVERIFY cannot be
// used in a function that returns a value, and the callers use the pointer without checking it.
template <typename T>
T* Child(const TFormHelp& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    qFatal("the help window has no %s", name);
  }
  return child;
}

// Goes through the top-level widgets of the whole application instead of asking the form under
// test, so a second help window made by some other object would be counted too. Hidden windows are
// not.
int VisibleHelpWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == u"FormHelp" && widget->isVisible()) {
      ++count;
    }
  }
  return count;
}

}  // namespace

// Qt Test runs each private slot as a test, apart from init, cleanup and the slots ending in
// _data, which supply the rows for the test of the same name. Q_OBJECT is what makes the slots
// visible to it.
class TFormHelpTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test and every data row, so size, position, focus and modality never carry
  // over. The window is left hidden; tests that need focus or a real geometry show it themselves.
  void init() { FForm = new TFormHelp; }
  // The form must still exist here, even after OK or close. Were it to delete itself on closing,
  // this would delete it a second time, which is why several tests watch it through a QPointer.
  void cleanup() { delete FForm; }

  void MemoHoldsTheHelpLines() {
    QStringList lines;
    for (const std::string& line : HelpText()) {
      lines << QString::fromStdString(line);
    }
    // Besides fixing the length of the text, the count guarantees that the indexes 47 and 50 used
    // below exist.
    QCOMPARE(lines.size(), 52);
    QCOMPARE(FForm->HelpMemoText(), lines.join(u"\r\n"));
    const QStringList shown = FForm->HelpMemoText().split(QStringLiteral("\r\n"));
    QVERIFY(shown[47].endsWith(u"\"sichtbarem\" "));
    QCOMPARE(shown[50], u"/? /H   ");

    // Copying takes the lines as they are, one paragraph each.
    auto* memo = Child<QPlainTextEdit>(*FForm, "Memo1");
    memo->selectAll();
    memo->copy();
    QCOMPARE(QApplication::clipboard()->text(), lines.join(u'\n'));
  }

  void MemoCannotBeChanged() {
    auto* memo = Child<QPlainTextEdit>(*FForm, "Memo1");
    const QString before = FForm->HelpMemoText();
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Being read-only does not keep the memo from taking the focus by mouse, so the keys that
    // follow meet it in the state a user would have it in.
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, "xyz");
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(FForm->HelpMemoText(), before);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // QFontInfo describes the font actually found on the system, whereas memo->font() only repeats
    // what was asked for. A missing font replaced by a proportional one is noticed only this way.
    QVERIFY(QFontInfo(memo->font()).fixedPitch());
    QCOMPARE(memo->font().pointSize(), 10);
  }

  void WindowIsSetUp() {
    QCOMPARE(FForm->windowTitle(), u"Vantrel Hilfe");
    QCOMPARE(FForm->size(), QSize(427, 203));
    QCOMPARE(FForm->minimumSize(), QSize(427, 203));
    QCOMPARE(FForm->windowType(), Qt::Window);
    const Qt::WindowFlags frame = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                  Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    // Masked with the five hints, so further flags on the window do no harm, but each of the five
    // has to be set.
    QCOMPARE(FForm->windowFlags() & frame, frame);
    // Qt sets this attribute when a widget is given an icon of its own. Unset, the window goes on
    // showing the icon it inherits from the application.
    QVERIFY(!FForm->testAttribute(Qt::WA_SetWindowIcon));
    QCOMPARE(FForm->font().pointSize(), 8);

    auto* button = Child<QPushButton>(*FForm, "BitBtn1");
    QCOMPARE(button->text(), u"OK");
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->isDefault());
    QCOMPARE(Child<QLabel>(*FForm, "Image1")->pixmap().size(), QSize(127, 57));
  }

  void ControlsKeepTheirAnchors_data() {
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("client");
    QTest::newRow("as designed") << QSize(427, 203) << QSize(427, 203);
    QTest::newRow("larger") << QSize(700, 500) << QSize(700, 500);
    QTest::newRow("wider only") << QSize(600, 203) << QSize(600, 203);
    QTest::newRow("taller only") << QSize(427, 400) << QSize(427, 400);
    // The one row where the two sizes differ: 200 x 100 is raised to the minimum size, 427 x 203.
    QTest::newRow("below the minimum") << QSize(200, 100) << QSize(427, 203);
  }

  void ControlsKeepTheirAnchors() {
    QFETCH(QSize, asked);
    QFETCH(QSize, client);
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    // Resized only after showing, because showing may choose a size of its own. The window system
    // can apply the change later, hence the waiting comparison that follows.
    FForm->resize(asked);
    QTRY_COMPARE(FForm->size(), client);
    const int w = client.width();
    const int h = client.height();
    // The link stays at the top left, the logo follows the right edge, the memo takes up all
    // growth and the button keeps to the bottom at nearly full width. At 700 x 500 the logo starts
    // at x = 569, the memo measures 695 x 410 and the button sits at y = 471, 697 wide.
    QCOMPARE(Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1")->geometry(), QRect(8, 8, 246, 15));
    QCOMPARE(Child<QLabel>(*FForm, "Image1")->geometry(), QRect(w - 131, 0, 131, 57));
    QCOMPARE(Child<QPlainTextEdit>(*FForm, "Memo1")->geometry(), QRect(2, 56, w - 5, h - 90));
    QCOMPARE(Child<QPushButton>(*FForm, "BitBtn1")->geometry(), QRect(2, h - 29, w - 3, 27));
  }

  // With OK as the only Tab stop, Tab and Shift+Tab both come back to it. The memo gets the focus
  // by a click alone, and Tab from there leads to the button.
  void TabNeverLeavesTheButton() {
    auto* button = Child<QPushButton>(*FForm, "BitBtn1");
    auto* memo = Child<QPlainTextEdit>(*FForm, "Memo1");
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), button);

    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
  }

  // Return and Enter work as OK; Return does so even from the text, as OK is the default button.
  // Space presses OK only when OK has the focus. Escape must leave the window open, unlike in an
  // ordinary QDialog.
  void KeysThatClose_data() {
    QTest::addColumn<bool>("inText");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Return on OK") << false << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on OK") << false << int(Qt::Key_Enter) << true;
    QTest::newRow("Space on OK") << false << int(Qt::Key_Space) << true;
    QTest::newRow("Escape on OK") << false << int(Qt::Key_Escape) << false;
    QTest::newRow("Return in the text") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Space in the text") << true << int(Qt::Key_Space) << false;
    QTest::newRow("Escape in the text") << true << int(Qt::Key_Escape) << false;
  }

  void KeysThatClose() {
    QFETCH(bool, inText);
    QFETCH(int, key);
    QFETCH(bool, closes);
    // Turns null if the form is deleted, so the last check tells a window that was merely hidden
    // from one that was destroyed.
    QPointer<TFormHelp> form = FForm;
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    if (inText) {
      QTest::mouseClick(Child<QPlainTextEdit>(*FForm, "Memo1")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Sent to whichever widget has the focus, not to the form, so the key takes the same route as
    // a real one: first the memo or the button, then the window if they leave it unused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(FForm->isVisible(), !closes);
    QVERIFY(!form.isNull());
  }

  void ShownNonModalTwiceIsOneWindow() {
    QPointer<TFormHelp> form = FForm;
    FForm->ShowNonModal();
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QCOMPARE(VisibleHelpWindows(), 1);
    QVERIFY(!FForm->isModal());

    // OK and the close box must both only hide the window, leaving the same object to be shown
    // again.
    QTest::mouseClick(Child<QPushButton>(*FForm, "BitBtn1"), Qt::LeftButton);
    QVERIFY(!FForm->isVisible());
    QVERIFY(!form.isNull());

    FForm->ShowNonModal();
    QCOMPARE(VisibleHelpWindows(), 1);
    // As the close box does.
    QVERIFY(FForm->close());
    QVERIFY(!FForm->isVisible());
    QVERIFY(!form.isNull());
  }

  void ShowModalReturnsOnOk_data() {
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("hidden") << false;
    QTest::newRow("already shown without modality") << true;
  }

  void ShowModalReturnsOnOk() {
    QFETCH(bool, shownBefore);
    if (shownBefore) {
      FForm->ShowNonModal();
    }
    QWidget* modalWhileShown = nullptr;
    bool visibleWhileShown = false;
    // Queued before ShowModal because that call blocks: the timer fires inside its event loop, and
    // the click on OK is what lets it return. The lambda only records what it sees, since a failed
    // comparison in there would leave the lambda before the click and the window would stay open.
    QTimer::singleShot(0, FForm, [this, &modalWhileShown, &visibleWhileShown] {
      modalWhileShown = QApplication::activeModalWidget();
      visibleWhileShown = FForm->isVisible();
      QTest::mouseClick(Child<QPushButton>(*FForm, "BitBtn1"), Qt::LeftButton);
    });
    FForm->ShowModal();
    QCOMPARE(modalWhileShown, FForm);
    QVERIFY(visibleWhileShown);
    QVERIFY(!FForm->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Modality must not stick to the form: shown again the ordinary way, it blocks no other
    // window.
    FForm->ShowNonModal();
    QVERIFY(FForm->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
  }

  // Runs on a screen tall enough for the whole text (tall_screen.json); a smaller one bounds it.
  void OpensLargeEnoughForTheWholeText() {
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    const auto* memo = Child<QPlainTextEdit>(*FForm, "Memo1");
    // The bars are always displayed, so their being visible says nothing. A maximum of 0 means
    // there is nothing left to scroll in that direction.
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
    QVERIFY(FForm->screen()->availableGeometry().contains(FForm->frameGeometry()));
    // Still as small as designed when the user wants it so.
    FForm->resize(427, 203);
    QTRY_COMPARE(FForm->size(), QSize(427, 203));
  }

  void CentredOnceThenKeepsItsPlace() {
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    // Centred as far as the frame, unknown before the first show (a title bar's height stands
    // in for it), lets it be.
    const QPoint offCentre = FForm->geometry().center() - FForm->screen()->availableGeometry().center();
    const QMargins frame = FForm->windowHandle()->frameMargins();
    const int title = FForm->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, FForm);
    // Half of any uneven frame can end up as an offset, and halving odd sizes can cost a pixel, so
    // at least 1 is allowed even without a frame.
    QVERIFY(qAbs(offCentre.x()) <= qMax(1, frame.left() + frame.right()));
    QVERIFY(qAbs(offCentre.y()) <= qMax(title, frame.top() + frame.bottom()));

    // As the window manager moves and sizes it, not through the widget.
    const QRect byUser(30, 40, 500, 300);
    // Goes to the QWindow, so the widget learns of its new geometry through events only, and the
    // comparison has to wait for them. Showing the form again must then neither centre nor size it
    // anew.
    FForm->windowHandle()->setGeometry(byUser);
    QTRY_COMPARE(FForm->geometry(), byUser);
    FForm->close();
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    QCOMPARE(FForm->geometry(), byUser);
  }

  void LinkLabelShowsTheMakerMail() {
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    QCOMPARE(link->text(), kMakerLinkText);
    QCOMPARE(link->Link(), QUrl(QStringLiteral("mailto:vantrel@example.org")));
    QCOMPARE(link->font().family(), u"Arial");
    QCOMPARE(link->font().pointSize(), 9);
    QVERIFY(link->font().bold());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    const QFontMetrics metrics(link->font());
    // The 246 x 15 pixels are the label's fixed geometry checked in ControlsKeepTheirAnchors;
    // wider or taller text would be cut off. On failure the measured width is printed.
    QVERIFY2(metrics.horizontalAdvance(link->text()) <= 246,
             qPrintable(QString::number(metrics.horizontalAdvance(link->text()))));
    QVERIFY(metrics.height() <= 15);
  }

  void LinkLabelColours_data() {
    // E enter, L leave, P press left, R release left, p press right
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("underlined");
    QTest::newRow("at rest") << "" << QColor(0, 0, 255) << true;
    QTest::newRow("mouse over") << "E" << QColor(255, 0, 0) << false;
    QTest::newRow("mouse gone again") << "EL" << QColor(0, 0, 255) << true;
    QTest::newRow("left button held") << "EP" << QColor(128, 0, 128) << false;
    QTest::newRow("left button let go") << "EPR" << QColor(255, 0, 0) << false;
    QTest::newRow("let go, then gone") << "EPRL" << QColor(0, 0, 255) << true;
    QTest::newRow("right button held") << "Ep" << QColor(255, 0, 0) << false;
  }

  // Plays the letters of a row one by one as events on the label, then looks at the colour and
  // underline left at the end. "EPR" thus passes through red and purple and must finish red
  // without underline.
  void LinkLabelColours() {
    QFETCH(QString, steps);
    QFETCH(QColor, colour);
    QFETCH(bool, underlined);
    TUrlRecorder recorder;
    // The rows with a press and a release are complete clicks and open the link. Without the
    // recorder they would start the desktop's own mail program during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "Open");
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    const QPoint inside(5, 5);
    for (const QChar step : steps) {
      switch (step.unicode()) {
        case u'E': {
          // Enter and leave are sent directly, so the result does not depend on where the real
          // mouse pointer is. The event wants the same point three times: in the label, in the
          // window and on the screen.
          QEnterEvent enter(inside, link->mapTo(FForm, inside), link->mapToGlobal(inside));
          QApplication::sendEvent(link, &enter);
          break;
        }
        case u'L': {
          QEvent leave(QEvent::Leave);
          QApplication::sendEvent(link, &leave);
          break;
        }
        case u'P':
          QTest::mousePress(link, Qt::LeftButton, {}, inside);
          break;
        case u'R':
          QTest::mouseRelease(link, Qt::LeftButton, {}, inside);
          break;
        case u'p':
          QTest::mousePress(link, Qt::RightButton, {}, inside);
          break;
      }
    }
    // Taken back before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would skip it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(link->palette().color(QPalette::WindowText), colour);
    QCOMPARE(link->font().underline(), underlined);
  }

  void LinkLabelOpensOnClick_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releasedAt");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left click") << int(Qt::LeftButton) << QPoint(5, 5) << true;
    QTest::newRow("let go beside it") << int(Qt::LeftButton) << QPoint(-3, 5) << false;
    // The label is 15 pixels high, so its rows are 0 to 14 and y = 15 is the first one outside.
    QTest::newRow("let go below it") << int(Qt::LeftButton) << QPoint(5, 15) << false;
    QTest::newRow("right click") << int(Qt::RightButton) << QPoint(5, 5) << false;
  }

  void LinkLabelOpensOnClick() {
    QFETCH(int, button);
    QFETCH(QPoint, releasedAt);
    QFETCH(bool, opens);
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "Open");
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    QTest::mousePress(link, Qt::MouseButton(button), {}, QPoint(5, 5));
    // The release goes to the label even when the point lies outside it, as Qt delivers it to the
    // widget where the button went down. The label therefore has to check the position itself.
    QTest::mouseRelease(link, Qt::MouseButton(button), {}, releasedAt);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(recorder.Opened, opens ? QList<QUrl>{MakerMailUrl()} : QList<QUrl>{});
  }

  void LinkLabelOpensByKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("space") << int(Qt::Key_Space) << true;
    QTest::newRow("a letter") << int(Qt::Key_M) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
  }

  void LinkLabelOpensByKey() {
    QFETCH(int, key);
    QFETCH(bool, opens);
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "Open");
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    // Here OK is the only Tab stop; the main window's link is reached by Tab. The keys are
    // the link's own wherever it has the focus.
    link->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key(key));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(recorder.Opened, opens ? QList<QUrl>{MakerMailUrl()} : QList<QUrl>{});
    // Enter on the link is the link's, not the OK button's.
    QVERIFY(FForm->isVisible());
  }

  void LinkLabelFocusIsFramed() {
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    // The frame's top and left edges, in the link's colour.
    const auto edge_pixels = [link] {
      // Painted afresh on each call, so the picture shows the focus state of that moment; the
      // colour is read anew as well. Only exact matches count, and the corner pixel is counted in
      // both loops.
      const QImage image = link->grab().toImage();
      const QColor colour = link->palette().color(QPalette::WindowText);
      int count = 0;
      for (int x = 0; x < image.width(); ++x) {
        count += image.pixelColor(x, 0) == colour ? 1 : 0;
      }
      for (int y = 0; y < image.height(); ++y) {
        count += image.pixelColor(0, y) == colour ? 1 : 0;
      }
      return count;
    };
    // Letters may touch the edges too, so the count without focus is the base and only the
    // increase is judged. For a text 200 pixels wide in a label 15 high, at least 215 / 4 = 53
    // more pixels are required.
    const int unfocused = edge_pixels();
    link->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), link);
    const int text_width = link->fontMetrics().horizontalAdvance(link->text());
    // Dotted, a dot every few pixels along the text and down the side.
    QVERIFY2(edge_pixels() >= unfocused + (text_width + link->height()) / 4,
             qPrintable(QStringLiteral("%1 then %2").arg(unfocused).arg(edge_pixels())));
  }

  void LinkLabelIsALinkForScreenReaders() {
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "Open");
    auto* link = Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1");
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(link);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QCOMPARE(accessible->text(QAccessible::Name), kMakerLinkText);
    // OK is this window's only Tab stop; a screen reader presses the link through its action.
    QVERIFY(!accessible->state().focusable);
    QAccessibleActionInterface* const actions = accessible->actionInterface();
    QVERIFY(actions != nullptr);
    // value(0) yields an empty string for an empty list, so a label without actions fails the
    // comparison instead of stopping the program.
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    QVERIFY(!actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).isEmpty());
    // Asking for names and key bindings must not open anything; only doAction may.
    QCOMPARE(recorder.Opened, QList<QUrl>{});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(recorder.Opened, QList<QUrl>{MakerMailUrl()});
  }

  // Qt alone only writes to stderr when no program opens the link.
  void LinkWithoutAProgramSaysSoInTheWindow() {
    QTemporaryDir empty;
    // Kept so that it can be put back right after the click, ahead of the comparisons: a failing
    // one returns early, and the later tests would run with the empty directory as their PATH.
    const QByteArray path = qgetenv("PATH");
    // No handler of the test's own, and no launcher on the PATH for the platform to find.
    qputenv("PATH", QFile::encodeName(empty.path()));
    FForm->ShowNonModal();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QString shown;
    QWidget* over = nullptr;
    // Set up before the click, since a modal box may hold up the click until it is confirmed. Text
    // and parent are copied out because the box may be gone by the time they are compared.
    testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      over = box->parentWidget();
      box->accept();
    });
    QTest::mouseClick(Child<THyperLinkLabel>(*FForm, "HyperLinkLabel1"), Qt::LeftButton, {}, QPoint(5, 5));
    qputenv("PATH", path);
    QTRY_COMPARE(shown, QString::fromUtf8("Kein Programm zum Öffnen von mailto:vantrel@example.org gefunden."));
    QCOMPARE(over, FForm);
  }

  void LogoAndHelpTextAreNamedForScreenReaders() {
    QAccessibleInterface* const logo = QAccessible::queryAccessibleInterface(Child<QLabel>(*FForm, "Image1"));
    QVERIFY(logo != nullptr);
    QCOMPARE(logo->role(), QAccessible::Graphic);
    // A picture has no text from which a name could be taken, so the name has to be given to the
    // label explicitly.
    QCOMPARE(logo->text(QAccessible::Name), QStringLiteral("Vantrel-Logo"));
    QAccessibleInterface* const text = QAccessible::queryAccessibleInterface(Child<QPlainTextEdit>(*FForm, "Memo1"));
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Aufrufparameter"));
  }

  void StatePictures_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("background");
    QTest::newRow("idle") << 0 << QColor(0, 0, 0, 0);
    QTest::newRow("receiving") << 1 << QColor(0, 255, 0);
    QTest::newRow("converter starting") << 2 << QColor(255, 0, 0);
  }

  void StatePictures() {
    QFETCH(int, index);
    QFETCH(QColor, background);
    const QIcon icon = StateIcon(index);
    // With 16 x 16 as the only size, the pixmap taken next is the picture itself, unscaled, and
    // single pixels can be compared.
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    const QImage picture = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 13), QPoint(15, 13)}) {
      QCOMPARE(picture.pixelColor(corner).alpha(), background.alpha());
      // The colour of a fully transparent pixel means nothing, so for the idle picture only the
      // alpha value is compared.
      if (background.alpha() != 0) {
        QCOMPARE(picture.pixelColor(corner), background);
      }
    }
    QCOMPARE(picture.pixelColor(6, 2), QColor(Qt::white));
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        opaque += picture.pixelColor(x, y).alpha() == 255 ? 1 : 0;
      }
    }
    // The coloured pictures cover all 16 x 16 = 256 pixels; the idle one must leave some of them
    // see-through.
    QVERIFY(background.alpha() == 0 ? opaque < 256 : opaque == 256);
  }

  void StatePictureOutsideTheList_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("below") << -1;
    // Valid indexes run from 0 to kStateIconCount - 1, so this and -1 are the nearest values
    // outside on either side.
    QTest::newRow("above") << kStateIconCount;
  }

  void StatePictureOutsideTheList() {
    QFETCH(int, index);
    QVERIFY_THROWS_EXCEPTION(EListError, StateIcon(index));
  }

  void MainIconAndLogo() {
    // The list is compared in order, the small size first.
    QCOMPARE(MainIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    QCOMPARE(Logo().size(), QSize(127, 57));
  }

 private:
  // Owned by the test object: made in init, deleted in cleanup, and valid only between the two.
  TFormHelp* FForm = nullptr;
};

}  // namespace vantrel

// Creates the QApplication that widgets need and runs the tests. The moc file included after it is
// required because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(vantrel::TFormHelpTest)
#include "form_help_test.moc"
