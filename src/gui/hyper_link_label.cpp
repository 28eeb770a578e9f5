// The link label's looks, its click and its keys.
#include "gui/hyper_link_label.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "gui/error_display.h"
#include "gui/hyper_link_label_accessible.h"

namespace vantrel {

THyperLinkLabel::THyperLinkLabel(QWidget* parent) : QLabel(parent) {
  InstallHyperLinkLabelAccessible();
  QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  // The text is shown as it is: a link text holding "<" must not turn into markup.
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  // Reached by Tab only: a click opens the link without taking the focus from a field, whose
  // leaving would apply it.
  setFocusPolicy(Qt::TabFocus);
  ShowState();
}

void THyperLinkLabel::SetLink(const QString& text, const QUrl& url) {
  setText(text);
  FLink = url;
}

QUrl THyperLinkLabel::Link() const { return FLink; }

void THyperLinkLabel::Activate() {
  if (QDesktopServices::openUrl(FLink)) {
    return;
  }
  // Without a program for the link Qt only writes to stderr, which a desktop user never sees.
  // The box waits until the click, key or screen reader's call has returned: its own loop must
  // not run inside a screen reader's call.
  const QString text = QString::fromUtf8("Kein Programm zum Öffnen von %1 gefunden.").arg(FLink.toString());
  QMetaObject::invokeMethod(
      this, [this, text] { ShowErrorBox(text, window()); }, Qt::QueuedConnection);
}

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
    Activate();
  }
}

void THyperLinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      event->accept();
      Activate();
      break;
    default:
      QLabel::keyPressEvent(event);
      break;
  }
}

void THyperLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) {
    return;
  }
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  const int text_width = fontMetrics().horizontalAdvance(text()) + 2;
  painter.drawRect(0, 0, std::min(text_width, width()) - 1, height() - 1);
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
