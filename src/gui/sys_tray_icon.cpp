// The tray icon component.
#include "gui/sys_tray_icon.h"

#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr int kStartTimerInterval = 5;

// As much of text as fits the tip before its terminating zero, not splitting a character.
QByteArray TipText(const QString& hint) {
  QByteArray text = hint.toUtf8();
  qsizetype end = std::min<qsizetype>(text.size(), kTipSize - 1);
  // text[end] is the first byte cut off. While it is a continuation byte the cut lies within a
  // character, so it moves back to the lead byte: 62 ASCII bytes and a two-byte "ä" make 64, end
  // starts at 63 and drops to 62, and the whole "ä" goes.
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.truncate(end);
  return text;
}

}  // namespace

TSysTrayIcon::TSysTrayIcon(QObject* owner, TTrayShell& shell, const QIcon& application_icon,
                           const QString& application_title)
    : QObject(owner), FShell(shell), FIcon(application_icon), FHint(application_title) {
  FStartTimer = new QTimer(this);
  // The timeout needs a running event loop, so SetStartMinimized still counts when it is called
  // after construction but before that loop runs.
  FStartTimer->setSingleShot(true);
  FStartTimer->setInterval(kStartTimerInterval);
  connect(FStartTimer, &QTimer::timeout, this, &TSysTrayIcon::StartTimerTimer);
  FStartTimer->start();
  FShell.HookApplication(
      [this](unsigned message, unsigned wparam, unsigned lparam) { return AppHook(message, wparam, lparam); });
}

TSysTrayIcon::~TSysTrayIcon() {
  // The hook holds this, so it has to go before the object does.
  FShell.UnhookApplication();
  if (FSysTray) {
    DeleteTrayIcon();
  }
}

void TSysTrayIcon::SetFlags(std::uint32_t flags) {
  FFlags = flags;
  if (FSysTray) {
    ModifyTrayIcon();
  }
}

void TSysTrayIcon::SetIcon(const QIcon* icon) {
  if (icon != nullptr) {
    FFlags |= NIF_ICON;
  } else {
    FFlags &= ~NIF_ICON;
  }
  // QIcon copies share the picture, and a later change of the given icon detaches from it.
  FIcon = icon != nullptr ? *icon : QIcon();
  IconChanged();
}

void TSysTrayIcon::SetHint(const QString& hint) {
  FHint = QString::fromUtf8(TipText(hint));
  if (FHint.isEmpty()) {
    FFlags &= ~NIF_TIP;
  } else {
    FFlags |= NIF_TIP;
  }
  if (FSysTray) {
    ModifyTrayIcon();
  }
}

void TSysTrayIcon::SetSysTray(bool shown) {
  // Keeps adds and deletes paired: a second Add or a Delete without an icon never reaches the
  // shell from here.
  if (shown == FSysTray) {
    return;
  }
  if (shown) {
    AddTrayIcon();
  } else {
    DeleteTrayIcon();
  }
  FSysTray = shown;
}

void TSysTrayIcon::SetHideOnMinimze(bool hide) {
  if (hide == FHideOnMinimze) {
    return;
  }
  FHideOnMinimze = hide;
  // The setting only matters at once while the window is minimised; otherwise the next WM_SIZE
  // applies it.
  if (!FShell.IsIconic()) {
    return;
  }
  if (!FShell.IsWindowVisible() && !hide) {
    FShell.ShowApplicationWindow(SW_SHOWMINNOACTIVE);
    SetSysTray(false);
  } else if (FShell.IsWindowVisible() && hide) {
    FShell.ShowApplicationWindow(SW_HIDE);
    SetSysTray(true);
  }
}

void TSysTrayIcon::SetIconOnMinimze(bool show) {
  if (show == FIconOnMinimze) {
    return;
  }
  FIconOnMinimze = show;
  // A minimised window that is hidden keeps its icon whatever show says, because a click on the
  // icon is what brings it back.
  if (FShell.IsIconic() && FShell.IsWindowVisible()) {
    SetSysTray(show);
  }
}

bool TSysTrayIcon::AppHook(unsigned message, unsigned wparam, unsigned lparam) {
  if (message == WM_SIZE) {
    if (FHideOnMinimze || FIconOnMinimze) {
      if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) {
        SetSysTray(false);
      } else if (wparam == SIZE_MINIMIZED) {
        SetSysTray(true);
        if (FHideOnMinimze) {
          FShell.ShowApplicationWindow(SW_HIDE);
        }
      }
    }
    // A size message is only observed, never claimed as handled.
    return false;
  }
  if (message != WM_TRAYCALLBACK) {
    return false;
  }
  // Only the low 16 bits of lparam are compared with the mouse messages.
  switch (lparam & 0xFFFF) {
    case WM_LBUTTONDOWN:
      PopUp(FLPopUpMenu);
      return true;
    case WM_LBUTTONUP:
      // With a left menu the press has already opened it, so the release must not restore the
      // window as well.
      if (FLPopUpMenu) {
        return false;
      }
      Restore();
      return true;
    case WM_LBUTTONDBLCLK:
      if (!FPopUpMenu) {
        return false;
      }
      Restore();
      return true;
    case WM_RBUTTONDOWN:
      PopUp(FPopUpMenu);
      return true;
    default:
      return false;
  }
}

TTrayRecord TSysTrayIcon::Record() const {
  TTrayRecord record;
  record.Flags = FFlags;
  record.Icon = FIcon;
  // FHint was cut to what the tip holds when it was written.
  const QByteArray tip = FHint.toUtf8();
  std::memcpy(record.Tip.data(), tip.constData(), static_cast<std::size_t>(tip.size()));
  return record;
}

void TSysTrayIcon::AddTrayIcon() { FShell.NotifyIcon(TTrayCall::Add, Record()); }

void TSysTrayIcon::ModifyTrayIcon() { FShell.NotifyIcon(TTrayCall::Modify, Record()); }

void TSysTrayIcon::DeleteTrayIcon() {
  // The default ID is the one Record() sends too, so it names the same icon.
  TTrayRecord identity;
  FShell.NotifyIcon(TTrayCall::Delete, identity);
}

void TSysTrayIcon::IconChanged() {
  if (FSysTray) {
    ModifyTrayIcon();
  }
}

void TSysTrayIcon::StartTimerTimer() {
  if (FStartMinimized) {
    FShell.MinimizeApplication();
  } else {
    FShell.BringApplicationToFront();
  }
  // This runs inside the timer's own timeout signal, so deleting the timer directly would destroy
  // the sender while it is still emitting.
  FStartTimer->deleteLater();
  FStartTimer = nullptr;
}

void TSysTrayIcon::PopUp(QMenu* menu) {
  // The menus are held in QPointers, so one destroyed meanwhile arrives here as null and the click
  // opens nothing.
  if (menu != nullptr) {
    menu->popup(FShell.CursorPos());
  }
}

void TSysTrayIcon::Restore() {
  // RestoreApplication acts only on a minimised window; the second call also raises one that is
  // merely behind others.
  FShell.RestoreApplication();
  FShell.BringApplicationToFront();
}

}  // namespace vantrel
