// Keeping anchored controls in place when a panel changes size.
#include "gui/panel.h"

#include <QResizeEvent>

namespace vantrel {

namespace {

// One dimension: a control anchored at both ends stretches, at the far end only it moves.
void Follow(bool near, bool far, int design_start, int design_length, int growth, int& start, int& length) {
  start = design_start;
  length = design_length;
  if (near && far) {
    length = std::max(0, design_length + growth);
  } else if (far) {
    start = design_start + growth;
  }
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void TPanel::Place(QWidget* control, const QRect& geometry, Qt::Edges anchors) {
  if (FAnchors.isEmpty()) {
    FDesignSize = size();
  }
  control->setGeometry(geometry);
  FAnchors.append({control, geometry, anchors});
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int wider = width() - FDesignSize.width();
  const int higher = height() - FDesignSize.height();
  for (const TAnchor& anchor : FAnchors) {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    Follow(anchor.Edges & Qt::LeftEdge, anchor.Edges & Qt::RightEdge, anchor.Design.x(), anchor.Design.width(), wider,
           x, w);
    Follow(anchor.Edges & Qt::TopEdge, anchor.Edges & Qt::BottomEdge, anchor.Design.y(), anchor.Design.height(),
           higher, y, h);
    anchor.Control->setGeometry(x, y, w, h);
  }
}

}  // namespace vantrel
