// What the tray icon component asks of the desktop: the tray record calls and the calls on
// the application window. One implementation talks to the real desktop, tests record.
#pragma once

#include <QIcon>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>

namespace vantrel {

// The tray record's flags and the calls on it.
inline constexpr std::uint32_t NIF_MESSAGE = 1;
inline constexpr std::uint32_t NIF_ICON = 2;
inline constexpr std::uint32_t NIF_TIP = 4;
enum class TTrayCall { Add = 0, Modify = 1, Delete = 2 };

// Messages of the application window that reach the component's hook.
inline constexpr unsigned WM_SIZE = 5;
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;
inline constexpr unsigned WM_TRAYCALLBACK = 0x401;
inline constexpr unsigned WM_LBUTTONDOWN = 0x201;
inline constexpr unsigned WM_LBUTTONUP = 0x202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x204;

// ShowWindow commands on the application window.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWMINNOACTIVE = 7;

// The tip holds 63 bytes of text and a terminating zero.
inline constexpr std::size_t kTipSize = 64;

struct TTrayRecord {
  std::uint32_t ID = 1;
  std::uint32_t Flags = 0;
  std::uint32_t CallbackMessage = WM_TRAYCALLBACK;
  QIcon Icon;  // empty: no picture
  std::array<char, kTipSize> Tip{};
};

// Answers whether it has handled the message.
using TAppHook = std::function<bool(unsigned message, unsigned wparam, unsigned lparam)>;

class TTrayShell {
 public:
  virtual ~TTrayShell() = default;

  // A delete needs only the record's identity.
  virtual void NotifyIcon(TTrayCall call, const TTrayRecord& record) = 0;

  // Offered every message of the application window before anything else; one hook.
  virtual void HookApplication(TAppHook hook) = 0;
  virtual void UnhookApplication() = 0;

  virtual void MinimizeApplication() = 0;
  // Only when the application window is minimised.
  virtual void RestoreApplication() = 0;
  virtual void BringApplicationToFront() = 0;
  virtual void ShowApplicationWindow(int command) = 0;
  virtual bool IsIconic() = 0;
  virtual bool IsWindowVisible() = 0;
  virtual QPoint CursorPos() = 0;
};

}  // namespace vantrel
