// The tray shell on the desktop: the icon through QSystemTrayIcon, and the main window in the
// part of the application window (X11 has no hidden window that stands for the program).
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
  QList<QPointer<QWidget>> FHiddenWindows;
};

}  // namespace vantrel
