// TFormHelp: the help window with the summary of the command-line switches.
#pragma once

#include <QDialog>

#include "gui/anchors.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;

namespace vantrel {

class THyperLinkLabel;

// One window for both ways of showing it; closing only hides it, so it comes back where and
// as large as the user left it.
class TFormHelp : public QDialog {
  Q_OBJECT

 public:
  explicit TFormHelp(QWidget* parent = nullptr);

  // Returns when the window is closed; meanwhile the rest of the program takes no input.
  void ShowModal();
  // Returns at once; a window already shown only comes to the front.
  void ShowNonModal();

  // The help lines as the window holds them, joined by CR LF.
  QString HelpMemoText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BitBtn1Click();
  void PlaceOnFirstShow();
  // The window's size at which the memo shows every line whole, without scrolling.
  QSize WholeTextSize() const;

  THyperLinkLabel* FHyperLinkLabel1;
  QLabel* FImage1;
  QPlainTextEdit* FMemo1;
  QPushButton* FBitBtn1;
  TAnchors FAnchors;
  bool FShownBefore = false;
};

}  // namespace vantrel
