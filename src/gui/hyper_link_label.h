// THyperLinkLabel: a label that shows a link and opens it when clicked.
#pragma once

#include <QLabel>
#include <QUrl>

class QEnterEvent;
class QEvent;
class QMouseEvent;

namespace vantrel {

// Blue and underlined at rest, red without underline under the mouse, purple while the left
// button is held on it. A press and release of the left button on it opens the link with the
// desktop's handler for its scheme.
class THyperLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit THyperLinkLabel(QWidget* parent = nullptr);

  void SetLink(const QString& text, const QUrl& url);
  QUrl Link() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ShowState();

  QUrl FLink;
  bool FHovered = false;
  bool FPressed = false;
};

}  // namespace vantrel
