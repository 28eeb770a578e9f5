// The print job server.
#include "core/job_server.h"

#include "core/binding_apply.h"
#include "core/door_jobs.h"
#include "core/job_path.h"
#include "core/tcp_server.h"

namespace vantrel {

// Joins the TCP server, the doors and the job path. A raw connection's events create its job, feed
// it and end it, while a door's jobs go through FDoors; both use the same FPath, so they share its
// job file queue, converters and busy lock. Activation opens the doors and deactivation closes
// them. The order of the members matters, as later ones are built on earlier ones: FPath takes the
// launcher, and FDoors takes FPath. TJobServer's own methods mostly forward to this class.
class TJobServer::TImpl : private TIdServerEvents, public TJobDoor {
 public:
  TImpl(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher);
  ~TImpl() override;

  void ApplyBinding(TBindingFailure failure);
  void Deactivate(std::chrono::milliseconds converter_grace);
  bool Busy() const { return FPath.Busy(); }

  void Admit(TDoorClient client, TDoorAdmission admission) override;

  void TellListening();

  // Either may be empty; each is tested before it is called.
  std::function<void(const std::string&, int)> FListening;
  std::function<void()> FStopping;

 private:
  // OnAccept hangs this on the connection, and the later events cast Data back to it unchecked, so
  // nothing else may be stored there.
  struct TConnectionJob : TIdPeerData {
    std::unique_ptr<TJob> Job;
  };

  void OnAccept(const std::shared_ptr<TIdPeerThread>& connection) override;
  void OnFirstBytes(TIdPeerThread& connection) override;
  void OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) override;
  bool OnDisconnect(TIdPeerThread& connection, TConnectionEnd end) override;
  void OnActivated() override;
  void OnDeactivating() override;
  void OnAcceptStarved(const std::string& reason) override;
  void OnAcceptRecovered() override;

  WindowPort& FWindow;
  TSettings& FSettings;
  std::unique_ptr<TProcessLauncher> FLauncher;
  TJobPath FPath;
  TDoorJobs FDoors;

 public:
  // Declared last: destroyed first, so connections end while the rest still exists.
  TIdTCPServer TCPServer;

 private:
  TBindingApply FBindingApply{TCPServer, FSettings, FWindow};
};

TJobServer::TImpl::TImpl(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher)
    : FWindow(window),
      FSettings(settings),
      FLauncher(std::move(launcher)),
      FPath(window, settings, *FLauncher),
      FDoors(FPath),
      TCPServer(*this) {}

TJobServer::TImpl::~TImpl() {
  // An empty duration, so the converters get a grace of 0 ms.
  Deactivate({});
  // No converter's end may reach the queue once the launcher is gone.
  FLauncher.reset();
}

// The order counts: FPath.Deactivated expects that listening has stopped, and the converter queue
// is stopped only after the server that feeds it.
void TJobServer::TImpl::Deactivate(std::chrono::milliseconds converter_grace) {
  TCPServer.SetActive(false);
  FPath.Deactivated();
  FPath.StopConverters(converter_grace);
}

// Does nothing while a job file is open and does not remember the request, so the caller has to
// ask again once the server is no longer busy.
void TJobServer::TImpl::ApplyBinding(TBindingFailure failure) {
  if (FPath.Busy()) {
    return;
  }
  FBindingApply.ApplyBinding(failure);
}

void TJobServer::TImpl::OnActivated() {
  // Before the listener is told, so that it finds the doors open when it hears the address.
  FDoors.Open();
  TellListening();
}

// Reports the last binding, the same one Port gives. Without a binding nothing is reported.
void TJobServer::TImpl::TellListening() {
  if (FListening && !TCPServer.Bindings.empty()) {
    const TIdSocketHandle& binding = TCPServer.Bindings.back();
    FListening(binding.IP, binding.Port);
  }
}

// The mirror of OnActivated: the listener hears of the stop first, then the doors close.
void TJobServer::TImpl::OnDeactivating() {
  if (FStopping) {
    FStopping();
  }
  FDoors.Close();
}

// The job is made and given its place in the queue at accept, before a byte is read, so
// connections for one job file are served in the order they were accepted.
void TJobServer::TImpl::OnAccept(const std::shared_ptr<TIdPeerThread>& connection) {
  const TIdSocketHandle& binding = connection->Binding();
  auto data = std::make_unique<TConnectionJob>();
  data->Job = FPath.NewJob({binding.PeerIP, binding.PeerPort, binding.Port, {}, {}});
  // Refers to the TJob itself, which stays where it is when the pointer to it is moved into the
  // connection.
  const TJob& job = *data->Job;
  connection->Data = std::move(data);
  // Admitted only after Data is set, because a free job file starts the connection inside this
  // call. The weak pointer keeps the queue from holding a dead connection alive: if it is gone, or
  // Start gives false, the queue goes on to the next job for the file.
  FPath.Admit(job, [weak = std::weak_ptr<TIdPeerThread>(connection)] {
    const auto waiting = weak.lock();
    return waiting && waiting->Start();
  });
}

// Opens the job before its data is handed over; the Begin inside Data then finds it started and
// returns.
void TJobServer::TImpl::OnFirstBytes(TIdPeerThread& connection) {
  FPath.Begin(*static_cast<TConnectionJob&>(*connection.Data).Job);
}

void TJobServer::TImpl::OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) {
  FPath.Data(*static_cast<TConnectionJob&>(*connection.Data).Job, bytes, end);
}

// False only for a failed job. A connection closed without a byte ends as Empty and gives true.
bool TJobServer::TImpl::OnDisconnect(TIdPeerThread& connection, TConnectionEnd end) {
  TJobEnding ending = TJobEnding::Cut;
  switch (end) {
    case TConnectionEnd::Closed:
      ending = TJobEnding::Closed;
      break;
    case TConnectionEnd::PeerGone:
      ending = TJobEnding::BySender;
      break;
    case TConnectionEnd::Cut:
      break;
  }
  return FPath.End(*static_cast<TConnectionJob&>(*connection.Data).Job, ending) != TJobEnd::Failed;
}

void TJobServer::TImpl::OnAcceptStarved(const std::string& reason) {
  FWindow.AddStatusLines(
      {"Fehler   :keine Verbindung angenommen, keine Dateideskriptoren frei (" + reason + "); Sender warten"});
}

void TJobServer::TImpl::OnAcceptRecovered() {
  FWindow.AddStatusLines({"Annahme  :Verbindungen werden wieder angenommen"});
}

void TJobServer::TImpl::Admit(TDoorClient client, TDoorAdmission admission) {
  FDoors.Admit(std::move(client), std::move(admission));
}

TJobServer::TJobServer(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher)
    : FImpl(std::make_unique<TImpl>(window, settings, std::move(launcher))) {}

TJobServer::~TJobServer() = default;

void TJobServer::ApplyBinding(TBindingFailure failure) { FImpl->ApplyBinding(failure); }

void TJobServer::Activate() { FImpl->TCPServer.SetActive(true); }

void TJobServer::Deactivate(std::chrono::milliseconds converter_grace) { FImpl->Deactivate(converter_grace); }

// The implementation is itself the door, so the reference lasts only as long as this server.
TJobDoor& TJobServer::Door() { return *FImpl; }

void TJobServer::SetListeningEvents(std::function<void(const std::string& address, int port)> listening,
                                    std::function<void()> stopping) {
  FImpl->FListening = std::move(listening);
  FImpl->FStopping = std::move(stopping);
  // A server that is already active has had its OnActivated, so the new listener is told here or
  // it would hear nothing until the next activation.
  if (Active()) {
    FImpl->TellListening();
  }
}

bool TJobServer::Active() const { return FImpl->TCPServer.Active(); }

// Gives 0 while there is no binding.
int TJobServer::Port() const {
  const auto& bindings = FImpl->TCPServer.Bindings;
  return bindings.empty() ? 0 : bindings.back().Port;
}

bool TJobServer::Busy() const { return FImpl->Busy(); }

}  // namespace vantrel
