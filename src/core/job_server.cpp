// The print job server.
#include "core/job_server.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "core/binding_apply.h"
#include "core/converter_launch.h"
#include "core/converter_queue.h"
#include "core/errors.h"
#include "core/job_file.h"
#include "core/job_file_queue.h"
#include "core/tcp_server.h"

namespace vantrel {

class TJobServer::TImpl : private TIdServerEvents {
 public:
  TImpl(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher);
  ~TImpl() override;

  void ApplyBinding(TBindingFailure failure);
  void Deactivate();
  bool Busy() const { return FBusy; }

 private:
  struct TJob : TIdPeerData {
    std::string FJobFileName;
    TJobFile FJobFile;
    bool FCrLfLineEnds = false;
    bool FCountedBusy = false;
    // Inside a line longer than the read buffer.
    bool FInLongLine = false;
    // Every byte received so far is in the file, or will be once it is closed.
    bool FWrittenWhole = true;
  };

  void OnAccept(const std::shared_ptr<TIdPeerThread>& connection) override;
  void OnConnect(TIdPeerThread& connection) override { TCPServerConnect(connection); }
  void OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) override {
    TCPServerExecute(connection, bytes, end);
  }
  void OnDisconnect(TIdPeerThread& connection) override { TCPServerDisconnect(connection); }

  void TCPServerConnect(TIdPeerThread& connection);
  void TCPServerExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end);
  void TCPServerDisconnect(TIdPeerThread& connection);
  void WriteFailed(TJob& job, const EInOutError& error);
  void SetBusy(bool busy);
  // Receiving while any job is open, else converter starting while converters wait, else idle.
  TStateIcon RestingIcon() const;
  void ConverterLeftQueue();

  WindowPort& FWindow;
  TSettings& FSettings;
  std::unique_ptr<TProcessLauncher> FLauncher;
  TJobFileQueue FJobFiles;
  TConverterQueue FConverters;

  std::atomic<bool> FBusy{false};
  // Guards the counts and keeps the icon changes in the order of the counts' changes.
  std::mutex FJobMutex;
  int FOpenJobs = 0;           // jobs with their job file open: the busy lock
  int FReceivingJobs = 0;      // jobs between the start of connect and the end of disconnect
  int FWaitingConverters = 0;  // converters queued and not yet started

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
      FConverters(window, settings, *FLauncher,
                  {.Release = [this](const std::string& job_file_name) { FJobFiles.Release(job_file_name); },
                   .Left = [this] { ConverterLeftQueue(); }}),
      TCPServer(*this) {}

TJobServer::TImpl::~TImpl() {
  Deactivate();
  // No converter's end may reach the queue once the launcher is gone.
  FLauncher.reset();
}

void TJobServer::TImpl::Deactivate() {
  TCPServer.SetActive(false);
  FConverters.Stop();
}

void TJobServer::TImpl::ApplyBinding(TBindingFailure failure) {
  if (FBusy) {
    return;
  }
  FBindingApply.ApplyBinding(failure);
}

void TJobServer::TImpl::OnAccept(const std::shared_ptr<TIdPeerThread>& connection) {
  // The Temp. directory is read as the connection arrives: that decides which job file it
  // waits for when an earlier job still has it.
  auto job = std::make_unique<TJob>();
  job->FJobFileName = JobFileName(FSettings.Read(TSetting::TempDirectory), connection->Binding().PeerIP,
                                  connection->Binding().Port);
  job->FCrLfLineEnds = FSettings.Options().CrLfLineEnds;
  const std::string job_file_name = job->FJobFileName;
  connection->Data = std::move(job);
  FJobFiles.Admit(job_file_name, connection);
}

void TJobServer::TImpl::TCPServerConnect(TIdPeerThread& connection) {
  TJob& job = static_cast<TJob&>(*connection.Data);
  const TIdSocketHandle& binding = connection.Binding();
  {
    const std::lock_guard lock(FJobMutex);
    ++FReceivingJobs;
  }
  FWindow.AddStatusLines({"=======================Connect=======================", "Peer IP  :" + binding.PeerIP,
                          "Peer Port:" + std::to_string(binding.PeerPort)});
  {
    const std::lock_guard lock(FJobMutex);
    FWindow.SetStateIcon(TStateIcon::Receiving);
  }
  FWindow.ClearData();
  if (connection.ResetBeforeData()) {
    // A sender that gave up while it waited for its previous job: that job's file and PDF
    // stay as they are.
    FWindow.AddStatusLines(
        {"Fehler   :Verbindung vor dem ersten Byte zurückgesetzt, " + job.FJobFileName + " bleibt unverändert"});
    throw Exception("reset before the first byte");
  }
  FConverters.Withdraw(job.FJobFileName);
  try {
    job.FJobFile.Open(job.FJobFileName);
  } catch (const EInOutError& error) {
    FWindow.AddStatusLines({"Fehler   :" + job.FJobFileName + " nicht geöffnet: " + error.what()});
    throw;
  }
  FWindow.AddStatusLines({"===================Output opened=====================", "File     :" + job.FJobFileName});
  SetBusy(true);
  job.FCountedBusy = true;
}

void TJobServer::TImpl::TCPServerExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) {
  TJob& job = static_cast<TJob&>(*connection.Data);
  std::string_view shown = bytes;
  if (job.FInLongLine) {
    // The data view shows an overlong line's first piece only.
    const std::size_t line_feed = end == TLineEnd::LineFeed ? bytes.find('\n') : std::string_view::npos;
    shown = line_feed == std::string_view::npos ? std::string_view{} : bytes.substr(line_feed + 1);
  }
  if (!shown.empty()) {
    FWindow.AddDataLines(shown);
  }
  job.FInLongLine = end == TLineEnd::Continued;
  try {
    if (end == TLineEnd::LineFeed && job.FCrLfLineEnds) {
      job.FJobFile.WriteLines(bytes);
    } else {
      job.FJobFile.Write(bytes);
    }
  } catch (const EInOutError& error) {
    WriteFailed(job, error);
    throw;
  }
}

void TJobServer::TImpl::TCPServerDisconnect(TIdPeerThread& connection) {
  TJob& job = static_cast<TJob&>(*connection.Data);
  FWindow.AddStatusLines({"--------------------DisConnect-----------------------"});
  std::optional<TConverterJob> converter;
  if (job.FJobFile.IsOpen()) {
    try {
      job.FJobFile.Close();
    } catch (const EInOutError& error) {
      WriteFailed(job, error);
    }
    // A converter on a cut file would replace the last good PDF with a wrong one.
    if (const std::string program = FSettings.Read(TSetting::Converter); job.FWrittenWhole && !program.empty()) {
      converter = TConverterJob{job.FJobFileName, PlanLaunchPosix(program, job.FJobFileName)};
    }
  }
  {
    const std::lock_guard lock(FJobMutex);
    --FReceivingJobs;
    if (converter) {
      ++FWaitingConverters;
      FWindow.SetStateIcon(TStateIcon::ConverterStarting);
    } else {
      FWindow.SetStateIcon(RestingIcon());
    }
  }
  if (job.FCountedBusy) {
    SetBusy(false);
  }
  if (converter) {
    FConverters.Enqueue(std::move(*converter));
  } else {
    FJobFiles.Release(job.FJobFileName);
  }
}

void TJobServer::TImpl::WriteFailed(TJob& job, const EInOutError& error) {
  // Named once per job, whether the write or the close found it.
  if (job.FWrittenWhole) {
    FWindow.AddStatusLines({"Fehler   :" + job.FJobFileName + " nicht vollständig geschrieben: " + error.what()});
  }
  job.FWrittenWhole = false;
}

void TJobServer::TImpl::SetBusy(bool busy) {
  const std::lock_guard lock(FJobMutex);
  if (busy ? FOpenJobs++ == 0 : --FOpenJobs == 0) {
    FBusy = busy;
    FWindow.SetAddressLock(busy);
  }
}

TStateIcon TJobServer::TImpl::RestingIcon() const {
  if (FReceivingJobs > 0) {
    return TStateIcon::Receiving;
  }
  return FWaitingConverters > 0 ? TStateIcon::ConverterStarting : TStateIcon::Idle;
}

void TJobServer::TImpl::ConverterLeftQueue() {
  const std::lock_guard lock(FJobMutex);
  --FWaitingConverters;
  FWindow.SetStateIcon(RestingIcon());
}

TJobServer::TJobServer(WindowPort& window, TSettings& settings, std::unique_ptr<TProcessLauncher> launcher)
    : FImpl(std::make_unique<TImpl>(window, settings, std::move(launcher))) {}

TJobServer::~TJobServer() = default;

void TJobServer::ApplyBinding(TBindingFailure failure) { FImpl->ApplyBinding(failure); }

void TJobServer::Activate() { FImpl->TCPServer.SetActive(true); }

void TJobServer::Deactivate() { FImpl->Deactivate(); }

bool TJobServer::Active() const { return FImpl->TCPServer.Active(); }

int TJobServer::Port() const {
  const auto& bindings = FImpl->TCPServer.Bindings;
  return bindings.empty() ? 0 : bindings.back().Port;
}

bool TJobServer::Busy() const { return FImpl->Busy(); }

}  // namespace vantrel
