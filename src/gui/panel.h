// A raised panel whose controls keep their distance to the edges they are anchored to.
#pragma once

#include <QFrame>

#include "gui/anchors.h"

namespace vantrel {

class TPanel : public QFrame {
  Q_OBJECT

 public:
  // Starts at its design size, the size Place's geometries are given for.
  TPanel(QWidget* parent, QSize design_size);

  void Place(QWidget* control, const QRect& geometry, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge) {
    FAnchors.Place(control, geometry, anchors);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TAnchors FAnchors;
};

}  // namespace vantrel
