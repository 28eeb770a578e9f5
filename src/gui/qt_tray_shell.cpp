// The desktop's tray shell.
#include "gui/qt_tray_shell.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace vantrel {

TQtTrayShell::TQtTrayShell(QWidget& main_window) : QObject(&main_window), FMainWindow(main_window) {
  connect(&FTrayIcon, &QSystemTrayIcon::activated, this, &TQtTrayShell::Activated);
  FMainWindow.installEventFilter(this);
}

void TQtTrayShell::NotifyIcon(TTrayCall call, const TTrayRecord& record) {
  if (call == TTrayCall::Delete) {
    FTrayIcon.hide();
    return;
  }
  FTrayIcon.setIcon((record.Flags & NIF_ICON) != 0 ? record.Icon : QIcon());
  FTrayIcon.setToolTip((record.Flags & NIF_TIP) != 0 ? QString::fromUtf8(record.Tip.data()) : QString());
  if (call == TTrayCall::Add) {
    FTrayIcon.show();
  }
}

void TQtTrayShell::HookApplication(TAppHook hook) { FHook = std::move(hook); }

void TQtTrayShell::UnhookApplication() { FHook = nullptr; }

void TQtTrayShell::MinimizeApplication() {
  HideOtherWindows();
  FMainWindow.showMinimized();
}

void TQtTrayShell::RestoreApplication() {
  if (!IsIconic()) {
    return;
  }
  FMainWindow.setWindowState(FMainWindow.windowState() & ~Qt::WindowMinimized);
  FMainWindow.show();
  ShowOtherWindows();
}

void TQtTrayShell::BringApplicationToFront() {
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr) {
    front = &FMainWindow;
  }
  if (front->isVisible() && front->isEnabled()) {
    front->raise();
    front->activateWindow();
  }
}

void TQtTrayShell::ShowApplicationWindow(int command) {
  if (command == SW_HIDE) {
    // Hidden in the middle of its own minimising, a window stays on the taskbar; a turn later
    // it goes.
    QTimer::singleShot(0, this, [this] {
      if (IsIconic()) {
        HideOtherWindows();
        FMainWindow.hide();
      }
    });
  } else if (command == SW_SHOWMINNOACTIVE) {
    FMainWindow.setAttribute(Qt::WA_ShowWithoutActivating, true);
    FMainWindow.showMinimized();
    FMainWindow.setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
}

bool TQtTrayShell::IsIconic() { return FMainWindow.isMinimized(); }

bool TQtTrayShell::IsWindowVisible() { return FMainWindow.isVisible(); }

QPoint TQtTrayShell::CursorPos() { return QCursor::pos(); }

bool TQtTrayShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FMainWindow && event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates old_state = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates state = FMainWindow.windowState();
    if ((state & Qt::WindowMinimized) && !(old_state & Qt::WindowMinimized)) {
      Offer(WM_SIZE, SIZE_MINIMIZED, 0);
    } else if ((state & Qt::WindowMaximized) && !(state & Qt::WindowMinimized)) {
      Offer(WM_SIZE, SIZE_MAXIMIZED, 0);
    } else if (old_state & (Qt::WindowMinimized | Qt::WindowMaximized)) {
      Offer(WM_SIZE, SIZE_RESTORED, 0);
    }
  }
  return false;
}

// A click arrives as Trigger on the button's press, which stands for the button going down
// and up; the right button arrives as Context.
void TQtTrayShell::Activated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      Offer(WM_TRAYCALLBACK, 1, WM_LBUTTONDOWN);
      Offer(WM_TRAYCALLBACK, 1, WM_LBUTTONUP);
      break;
    case QSystemTrayIcon::DoubleClick:
      Offer(WM_TRAYCALLBACK, 1, WM_LBUTTONDBLCLK);
      break;
    case QSystemTrayIcon::Context:
      Offer(WM_TRAYCALLBACK, 1, WM_RBUTTONDOWN);
      break;
    default:
      break;
  }
}

void TQtTrayShell::Offer(unsigned message, unsigned wparam, unsigned lparam) {
  if (FHook) {
    FHook(message, wparam, lparam);
  }
}

// The program's other windows are dialogs (the tray icon's own window is not one of them).
// Only their native windows go: hiding the widget would end a dialog's modal showing, which
// is to come back with the program.
void TQtTrayShell::HideOtherWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QDialog*>(window) != nullptr && window->isVisible() && window->windowHandle() != nullptr) {
      FHiddenWindows.append(window);
      window->windowHandle()->hide();
    }
  }
}

void TQtTrayShell::ShowOtherWindows() {
  for (const QPointer<QWidget>& window : std::as_const(FHiddenWindows)) {
    if (window && window->windowHandle() != nullptr) {
      window->windowHandle()->show();
    }
  }
  FHiddenWindows.clear();
}

}  // namespace vantrel
