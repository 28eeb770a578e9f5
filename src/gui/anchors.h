// Controls that keep their distance to the edges of their container they are anchored to.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace vantrel {

class TAnchors {
 public:
  // The container's size the design geometries are given for.
  explicit TAnchors(QSize design_size) : FDesignSize(design_size) {}

  // Places a control at its design geometry and keeps its distances to the given edges from
  // then on; edges not given leave it at left and top.
  void Place(QWidget* control, const QRect& geometry, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge);
  // Moves and sizes every placed control for the container's new size.
  void Follow(QSize size) const;

 private:
  struct TAnchor {
    QWidget* Control;
    QRect Design;
    Qt::Edges Edges;
  };

  QSize FDesignSize;
  QList<TAnchor> FAnchors;
};

}  // namespace vantrel
