// The desktop's tray shell.
#include "gui/qt_tray_shell.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

// Into the tray the main window is only hidden, not minimised first: the window manager
// answers a minimise late, after the window has gone, and the window would come back from the
// tray still carrying the hint to show up minimised.
void TQtTrayShell::MinimizeApplication() {
  if (FIconic) {
    return;
  }
  FIconic = true;
  HideOtherWindows();
  FMinimizing = true;
  Offer(WM_SIZE, SIZE_MINIMIZED, 0);
  FMinimizing = false;
  if (FHidden) {
    FMainWindow.hide();
  } else {
    FMainWindow.showMinimized();
  }
}

void TQtTrayShell::RestoreApplication() {
  if (!FIconic) {
    return;
  }
  FIconic = false;
  FHidden = false;
  FMainWindow.setWindowState(FMainWindow.windowState() & ~Qt::WindowMinimized);
  FMainWindow.show();
  ShowOtherWindows();
  Offer(WM_SIZE, SIZE_RESTORED, 0);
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
    FHidden = true;
    if (FMinimizing) {
      return;
    }
    // Hidden in the middle of its own minimising, a window stays on the taskbar; a turn later
    // it goes.
    QTimer::singleShot(0, this, [this] {
      if (FIconic && FHidden) {
        HideOtherWindows();
        FMainWindow.hide();
      }
    });
  } else if (command == SW_SHOWMINNOACTIVE) {
    FHidden = false;
    FMainWindow.setAttribute(Qt::WA_ShowWithoutActivating, true);
    FMainWindow.showMinimized();
    FMainWindow.setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
}

bool TQtTrayShell::IsIconic() { return FIconic; }

bool TQtTrayShell::IsWindowVisible() { return !FHidden; }

QPoint TQtTrayShell::CursorPos() { return QCursor::pos(); }

// The user minimises the main window or restores it from the taskbar only while it is shown;
// what is reported about a hidden one is the window manager catching up.
bool TQtTrayShell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FMainWindow && event->type() == QEvent::WindowStateChange && FMainWindow.isVisible()) {
    const bool minimized = FMainWindow.isMinimized();
    if (minimized && !FIconic) {
      FIconic = true;
      Offer(WM_SIZE, SIZE_MINIMIZED, 0);
    } else if (!minimized && FIconic) {
      FIconic = false;
      ShowOtherWindows();
      Offer(WM_SIZE, FMainWindow.isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, 0);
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
