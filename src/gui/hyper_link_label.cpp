// The link label's looks and its click.
#include "gui/hyper_link_label.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>

namespace vantrel {

THyperLinkLabel::THyperLinkLabel(QWidget* parent) : QLabel(parent) {
  QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  // The text is shown as it is: a link text holding "<" must not turn into markup.
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  ShowState();
}

void THyperLinkLabel::SetLink(const QString& text, const QUrl& url) {
  setText(text);
  FLink = url;
}

QUrl THyperLinkLabel::Link() const { return FLink; }

void THyperLinkLabel::enterEvent(QEnterEvent* event) {
  FHovered = true;
  ShowState();
  QLabel::enterEvent(event);
}

void THyperLinkLabel::leaveEvent(QEvent* event) {
  FHovered = false;
  ShowState();
  QLabel::leaveEvent(event);
}

void THyperLinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  FPressed = true;
  ShowState();
  event->accept();
}

void THyperLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !FPressed) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  FPressed = false;
  ShowState();
  event->accept();
  // Pressed here but let go elsewhere is no click.
  if (rect().contains(event->position().toPoint())) {
    QDesktopServices::openUrl(FLink);
  }
}

void THyperLinkLabel::ShowState() {
  QColor colour = Qt::blue;
  if (FPressed) {
    colour = QColor(128, 0, 128);
  } else if (FHovered) {
    colour = Qt::red;
  }
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
  QFont look = font();
  look.setUnderline(!FHovered && !FPressed);
  setFont(look);
}

}  // namespace vantrel
