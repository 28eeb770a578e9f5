// The raised panel.
#include "gui/panel.h"

#include <QResizeEvent>

namespace vantrel {

TPanel::TPanel(QWidget* parent, QSize design_size) : QFrame(parent), FAnchors(design_size) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  // Matches the size FAnchors was built with, so both start out equal.
  resize(design_size);
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Qt sets the geometry before delivering this event, so size() is already the new one.
  FAnchors.Follow(size());
}

}  // namespace vantrel
