// The tray shell on the desktop: the icon through QSystemTrayIcon, and the main window in the
// part of the application window (X11 has no hidden window that stands for the program). The
// application window's state is kept here, not read back from the window system: the window
// manager reports the main window's state late, and a report that arrives after the program
// has gone into the tray would take the icon away and leave the program unreachable.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "gui/tray_shell.h"

class QWidget;

namespace vantrel {

class TQtTrayShell : public QObject, public TTrayShell {
  Q_OBJECT

 public:
  explicit TQtTrayShell(QWidget& main_window);

  void NotifyIcon(TTrayCall call, const TTrayRecord& record) override;
  void HookApplication(TAppHook hook) override;
  void UnhookApplication() override;
  void MinimizeApplication() override;
  void RestoreApplication() override;
  void BringApplicationToFront() override;
  void ShowApplicationWindow(int command) override;
  bool IsIconic() override;
  bool IsWindowVisible() override;
  QPoint CursorPos() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Activated(QSystemTrayIcon::ActivationReason reason);
  void Offer(unsigned message, unsigned wparam, unsigned lparam);
  // The program's other windows go and come with the main window.
  void HideOtherWindows();
  void ShowOtherWindows();

  QWidget& FMainWindow;
  QSystemTrayIcon FTrayIcon;
  TAppHook FHook;
  bool FIconic = false;
  bool FHidden = false;
  // Within MinimizeApplication's WM_SIZE: a hide asked for there happens at once.
  bool FMinimizing = false;
  QList<QPointer<QWidget>> FHiddenWindows;
};

}  // namespace vantrel
