// The panel splitter: the height it gives the data panel, dragging it, and Escape.
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

#include "gui/splitter.h"

namespace vantrel {

// Drives a splitter bar with mouse events in a real window and checks the height it gives the
// panel below. During a drag a separate line widget follows the pointer while the bar stays put,
// and Moved reports the height on release. Escape removes the line, and the later release then
// reports nothing. DataHeightFor holds the height rules, so its table needs no mouse.
class TSplitterTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void DataHeightFor_data();
  void DataHeightFor();
  void DragSetsTheDataHeight_data();
  void DragSetsTheDataHeight();
  void EscapeEndsTheDragWithoutAChange();

 private:
  static constexpr int kParentHeight = 438;
  static constexpr int kShutTop = kParentHeight - 5;
  // Below the bar's top edge, to show that the bar keeps where it was taken hold of.
  static constexpr int kGrip = 3;

  QWidget* Line() const { return FParent->findChild<QWidget*>("SplitterLine"); }
  // The press goes to the window, and Qt finds the widget under it: 433 + 3 = 436 lies inside the
  // five-pixel bar.
  void Press() { QTest::mousePress(FParent->windowHandle(), Qt::LeftButton, {}, QPoint(300, kShutTop + kGrip)); }
  void MoveTo(int top) { QTest::mouseMove(FParent->windowHandle(), QPoint(300, top + kGrip)); }

  std::unique_ptr<QWidget> FParent;
  TSplitter* FSplitter = nullptr;
};

void TSplitterTest::init() {
  FParent = std::make_unique<QWidget>();
  FParent->resize(600, kParentHeight);
  // Created before show(), so it appears with its parent. The window handle that Press() uses is
  // there once the parent is shown.
  FSplitter = new TSplitter(FParent.get());
  FSplitter->setGeometry(0, kShutTop, 600, 5);
  FParent->show();
  QVERIFY(QTest::qWaitForWindowExposed(FParent.get()));
}

void TSplitterTest::cleanup() { FParent.reset(); }

// The rows follow parentHeight - top - 5, capped at parentHeight - 200, with anything under 196
// becoming 0. In a parent of 438, top 237 gives 196 and top 238 gives 195, which shuts. A parent
// of 395 has a cap of 195, so it cannot open.
void TSplitterTest::DataHeightFor_data() {
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("parentHeight");
  QTest::addColumn<int>("dataHeight");

  QTest::newRow("near the top, capped") << 10 << 438 << 238;
  QTest::newRow("above the parent, capped") << -50 << 438 << 238;
  QTest::newRow("at the cap") << 195 << 438 << 238;
  QTest::newRow("196 opens") << 237 << 438 << 196;
  QTest::newRow("195 shuts") << 238 << 438 << 0;
  QTest::newRow("at the bottom") << 433 << 438 << 0;
  QTest::newRow("below the parent") << 500 << 438 << 0;
  QTest::newRow("parent too small to open") << 0 << 395 << 0;
  QTest::newRow("parent just large enough") << 0 << 396 << 196;
}

void TSplitterTest::DataHeightFor() {
  QFETCH(int, top);
  QFETCH(int, parentHeight);
  QFETCH(int, dataHeight);

  QCOMPARE(FSplitter->DataHeightFor(top, parentHeight), dataHeight);
}

void TSplitterTest::DragSetsTheDataHeight_data() {
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("dataHeight");

  QTest::newRow("opens") << kParentHeight - 5 - 210 << 210;
  QTest::newRow("capped") << 50 << 238;
  QTest::newRow("snaps shut") << kParentHeight - 5 - 195 << 0;
}

void TSplitterTest::DragSetsTheDataHeight() {
  QFETCH(int, top);
  QFETCH(int, dataHeight);
  QSignalSpy moved(FSplitter, &TSplitter::Moved);

  Press();
  QVERIFY(Line() != nullptr);
  QVERIFY(Line()->isVisible());
  QCOMPARE(Line()->geometry(), QRect(0, kShutTop, 600, 5));

  MoveTo(top);
  // The line shows the resulting height, not the pointer: top 50 is capped to 238, so the line
  // stops at 438 - 238 - 5 = 195.
  QCOMPARE(Line()->geometry(), QRect(0, kParentHeight - dataHeight - 5, 600, 5));
  QCOMPARE(FSplitter->y(), kShutTop);
  QCOMPARE(moved.count(), 0);

  QTest::mouseRelease(FParent->windowHandle(), Qt::LeftButton, {}, QPoint(300, top + kGrip));
  QCOMPARE(moved.count(), 1);
  QCOMPARE(moved.at(0).at(0).toInt(), dataHeight);
  QCOMPARE(Line(), nullptr);
}

void TSplitterTest::EscapeEndsTheDragWithoutAChange() {
  QSignalSpy moved(FSplitter, &TSplitter::Moved);

  Press();
  // Without Escape, the release at this place would report 438 - 200 - 5 = 233.
  MoveTo(200);
  QTest::keyClick(FParent->windowHandle(), Qt::Key_Escape);
  QCOMPARE(Line(), nullptr);
  QTest::mouseRelease(FParent->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200 + kGrip));

  QCOMPARE(moved.count(), 0);
}

}  // namespace vantrel

QTEST_MAIN(vantrel::TSplitterTest)
#include "splitter_test.moc"
