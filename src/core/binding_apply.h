// The apply of the address and port settings to the TCP server, with its rollback to the
// binding that held before. Only the job server uses it; it sees the server's TCP layer.
#pragma once

#include "core/settings.h"
#include "core/tcp_server.h"
#include "core/window_port.h"

namespace vantrel {

class TBindingApply {
 public:
  TBindingApply(TIdTCPServer& server, TSettings& settings, WindowPort& window);

  // Deactivates, normalises the address setting, converts the port (raising EConvertError),
  // activates, and on failure rolls back to the previous binding (raising its activation
  // error when that fails too). Runs on the applying thread only.
  void ApplyBinding();

 private:
  TIdTCPServer& FServer;
  TSettings& FSettings;
  WindowPort& FWindow;
  bool FHasCurrentBinding = false;
};

}  // namespace vantrel
