// Keeping anchored controls in place when their container changes size.
#include "gui/anchors.h"

#include <QWidget>
#include <algorithm>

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

void TAnchors::Place(QWidget* control, const QRect& geometry, Qt::Edges anchors) {
  control->setGeometry(geometry);
  FAnchors.append({control, geometry, anchors});
}

void TAnchors::Follow(QSize size) const {
  const int wider = size.width() - FDesignSize.width();
  const int higher = size.height() - FDesignSize.height();
  for (const TAnchor& anchor : FAnchors) {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    vantrel::Follow(anchor.Edges & Qt::LeftEdge, anchor.Edges & Qt::RightEdge, anchor.Design.x(), anchor.Design.width(),
                    wider, x, w);
    vantrel::Follow(anchor.Edges & Qt::TopEdge, anchor.Edges & Qt::BottomEdge, anchor.Design.y(),
                    anchor.Design.height(), higher, y, h);
    anchor.Control->setGeometry(x, y, w, h);
  }
}

}  // namespace vantrel
