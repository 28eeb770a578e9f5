// A raised panel whose controls keep their distance to the edges they are anchored to.
#pragma once

#include <QFrame>
#include <QList>

namespace vantrel {

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

  // Places a control at its design geometry, in a panel of its design size, and keeps its
  // distances to the given edges from then on; edges not given leave it at left and top.
  void Place(QWidget* control, const QRect& geometry, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge);

 protected:
  void resizeEvent(QResizeEvent* event) override;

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
