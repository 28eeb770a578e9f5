// The apply of the address and port settings to the TCP server, with its rollback to the
// binding that held before. Only the job server uses it; it sees the server's TCP layer.
#pragma once

#include "core/binding_failure.h"
#include "core/settings.h"
#include "core/tcp_server.h"
#include "core/window_port.h"

namespace vantrel {

class TBindingApply {
 public:
  TBindingApply(TIdTCPServer& server, TSettings& settings, WindowPort& window);

  // Deactivates, normalises the address setting, converts the port (raising EConvertError)
  // and activates. When that fails, the Binding Error block names the system's reason and
  // the failure mode decides the rest; a failed rollback raises its activation error. Runs on
  // the applying thread only.
  void ApplyBinding(TBindingFailure failure);

 private:
  TIdTCPServer& FServer;
  TSettings& FSettings;
  WindowPort& FWindow;
  bool FHasCurrentBinding = false;
};

}  // namespace vantrel
