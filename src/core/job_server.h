// The print job server: the address apply with its rollback, the busy lock, one job file
// per connection, and the converter after each job. The network side stays inside.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/binding_failure.h"
#include "core/job_door.h"
#include "core/process_launcher.h"
#include "core/settings.h"
#include "core/window_port.h"

namespace vantrel {

class TJobServer {
 public:
  // Reads the settings as it needs them; reports to the window from any thread.
  TJobServer(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher);
  // Deactivates first, so open jobs end while the rest still exists.
  ~TJobServer();
  TJobServer(const TJobServer&) = delete;
  TJobServer& operator=(const TJobServer&) = delete;

  // Applies the address and port settings: deactivates, normalises the address, converts
  // the port (raising EConvertError) and activates. When the server cannot listen there, the
  // Binding Error block names the system's reason, and the failure mode decides: roll back to
  // the previous binding (raising its activation error when that fails too), or stay inactive
  // and raise the activation error. Does nothing while busy.
  void ApplyBinding(TBindingFailure failure = TBindingFailure::RollBack);

  // Listens on the current binding again; raises the activation error.
  void Activate();
  // The program ends: stops listening and cuts every open job (named, no converter, a reset
  // for its sender). Without a grace, converters that fit into free places start and those
  // running are left to themselves; the call never waits for them. With one, converters
  // already running get up to the grace to finish and queued ones start as places free;
  // those still running then are stopped and named. Converters left waiting are named.
  void Deactivate(std::chrono::milliseconds converter_grace = {});

  // Where jobs of another protocol come in; valid while the server exists.
  TJobDoor& Door();

  // Told where the server listens (dotted address, bound port) each time it starts listening,
  // at once when it listens already, and before it stops; on the thread that activates or
  // deactivates it. Set while no apply runs.
  void SetListeningEvents(std::function<void(const std::string& address, int port)> listening,
                          std::function<void()> stopping);

  bool Active() const;
  // The port the server listens on, as the system bound it.
  int Port() const;
  // A job is open: the address fields are locked and the apply does nothing.
  bool Busy() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
