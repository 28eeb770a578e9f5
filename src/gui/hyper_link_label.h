// THyperLinkLabel: a label that shows a link and opens it when clicked, from the keyboard or by
// a screen reader.
#pragma once

#include <QLabel>
#include <QUrl>

class QEnterEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace vantrel {

// Blue and underlined at rest, red without underline under the mouse, purple while the left
// button is held on it. A press and release of the left button on it opens the link with the
// desktop's handler for its scheme; so do Enter and the space bar once Tab has brought the
// focus to it, which a dotted frame around the text shows. A link no program on the desktop
// opens is said so in a box in front of the label's window.
class THyperLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit THyperLinkLabel(QWidget* parent = nullptr);

  void SetLink(const QString& text, const QUrl& url);
  QUrl Link() const;
  void Activate();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowState();

  QUrl FLink;
  bool FHovered = false;
  bool FPressed = false;
};

}  // namespace vantrel
