// The tray icon component: one icon in the notification area, kept up to date, that hides
// the program into the tray when it is minimised and brings it back on a click.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "gui/tray_shell.h"

class QTimer;

namespace vantrel {

class TSysTrayIcon : public QObject {
  Q_OBJECT

 public:
  // Takes the application's icon and title as they are now, arms the start timer and hooks
  // the application window.
  TSysTrayIcon(QObject* owner, TTrayShell& shell, const QIcon& application_icon, const QString& application_title);
  // Unhooks, and deletes the icon when it is shown.
  ~TSysTrayIcon() override;

  std::uint32_t Flags() const { return FFlags; }
  void SetFlags(std::uint32_t flags);
  const QIcon& Icon() const { return FIcon; }
  // None empties the icon and clears NIF_ICON.
  void SetIcon(const QIcon* icon);
  const QString& Hint() const { return FHint; }
  // Text beyond 63 bytes is cut at a character boundary: the tip holds no more.
  void SetHint(const QString& hint);
  bool SysTray() const { return FSysTray; }
  void SetSysTray(bool shown);
  QMenu* PopUpMenu() const { return FPopUpMenu; }
  void SetPopUpMenu(QMenu* menu) { FPopUpMenu = menu; }
  QMenu* LPopUpMenu() const { return FLPopUpMenu; }
  void SetLPopUpMenu(QMenu* menu) { FLPopUpMenu = menu; }
  bool HideOnMinimze() const { return FHideOnMinimze; }
  void SetHideOnMinimze(bool hide);
  bool IconOnMinimze() const { return FIconOnMinimze; }
  void SetIconOnMinimze(bool show);
  bool StartMinimized() const { return FStartMinimized; }
  void SetStartMinimized(bool minimized) { FStartMinimized = minimized; }

  // The hook on the application window: true when the message is handled.
  bool AppHook(unsigned message, unsigned wparam, unsigned lparam);

 private:
  TTrayRecord Record() const;
  void AddTrayIcon();
  void ModifyTrayIcon();
  void DeleteTrayIcon();
  // The change notification of FIcon.
  void IconChanged();
  void StartTimerTimer();
  void PopUp(QMenu* menu);
  void Restore();

  TTrayShell& FShell;
  std::uint32_t FFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  QIcon FIcon;
  QString FHint;
  bool FSysTray = false;
  QPointer<QMenu> FPopUpMenu;
  QPointer<QMenu> FLPopUpMenu;
  bool FHideOnMinimze = false;
  bool FIconOnMinimze = false;
  bool FStartMinimized = false;
  QTimer* FStartTimer = nullptr;
};

}  // namespace vantrel
