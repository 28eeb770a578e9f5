// The bar between the status panel and the data panel, dragged to set the data panel's height.
#pragma once

#include <QPointer>
#include <QWidget>

namespace vantrel {

// Moves nothing itself: while it is dragged a hatched line shows where it would go, and on
// release the owner is told the data panel's new height and lays the panels out again.
class TSplitter : public QWidget {
  Q_OBJECT

 public:
  explicit TSplitter(QWidget* parent);
  ~TSplitter() override;

  int MinSize = 195;

  // New data panel height for a splitter whose top edge is dragged to y (in the parent's
  // coordinates), in a parent of the given height: follows up to parentHeight - 200, snaps to 0
  // at MinSize or below.
  int DataHeightFor(int splitterTop, int parentHeight) const;

 signals:
  void Moved(int dataHeight);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int DataHeightAt(const QMouseEvent* event) const;
  void EndDrag();

  // The hatched line, there only while dragging.
  QPointer<QWidget> FLine;
  // Where in the bar it was taken hold of, so that it does not jump to the mouse.
  int FGrabOffset = 0;
};

}  // namespace vantrel
