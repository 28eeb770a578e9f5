// The panel splitter and its drag line.
#include "gui/splitter.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vantrel {
namespace {

// Turns a drag of the bar into a height for the data panel. A left press creates the hatched line
// in the parent and installs an event filter on the application; moves shift the line, and release
// or Escape ends the drag through EndDrag, with Moved emitted only on release. FLine doubles as
// the drag state: while it is null, moves and releases go to QWidget. The line and the emitted
// height both come from DataHeightFor, so they agree.
constexpr int kBarHeight = 5;
// What stays above the bar for the status panel, however far up it is dragged.
constexpr int kStatusMinHeight = 195;

class THatchedLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
  }
};

}  // namespace

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitVCursor);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
}

// The line belongs to the parent, which may outlive the bar.
TSplitter::~TSplitter() { delete FLine; }

int TSplitter::DataHeightFor(int splitterTop, int parentHeight) const {
  // In a parent 600 high, a top of 300 gives 295, and a top of 100 is held at 400. With MinSize at
  // 195, a top of 420 would leave 175 and snaps to 0.
  const int height = std::min(parentHeight - (splitterTop + kBarHeight), parentHeight - kStatusMinHeight - kBarHeight);
  return height <= MinSize ? 0 : height;
}

void TSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || parentWidget() == nullptr || FLine) {
    QWidget::mousePressEvent(event);
    return;
  }
  FGrabOffset = event->position().toPoint().y();
  FLine = new THatchedLine(parentWidget());
  FLine->setObjectName("SplitterLine");
  FLine->setGeometry(x(), parentWidget()->height() - DataHeightAt(event) - kBarHeight, width(), kBarHeight);
  FLine->raise();
  FLine->show();
  // Escape has to reach the bar wherever the focus is, and before any shortcut on it.
  qApp->installEventFilter(this);
  event->accept();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!FLine) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  FLine->move(x(), parentWidget()->height() - DataHeightAt(event) - kBarHeight);
  event->accept();
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!FLine || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const int dataHeight = DataHeightAt(event);
  EndDrag();
  event->accept();
  // Emitted last, so that the owner lays out the panels with the line and the event filter already
  // gone.
  emit Moved(dataHeight);
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  // The type is checked first because only key events may be cast to QKeyEvent.
  if (!key || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
    return QWidget::eventFilter(watched, event);
  }
  // Accepting the ShortcutOverride makes Qt deliver Escape as a KeyPress instead of triggering a
  // shortcut; the drag ends on that KeyPress.
  if (event->type() == QEvent::KeyPress) {
    EndDrag();
  }
  event->accept();
  return true;
}

int TSplitter::DataHeightAt(const QMouseEvent* event) const {
  const int top = mapToParent(event->position().toPoint()).y() - FGrabOffset;
  return DataHeightFor(top, parentWidget()->height());
}

void TSplitter::EndDrag() {
  qApp->removeEventFilter(this);
  // Deleting the line also clears the QPointer, which marks the drag as over.
  delete FLine;
}

}  // namespace vantrel
