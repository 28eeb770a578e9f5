// The print job server.
#include "core/job_server.h"

#include "core/address_text.h"
#include "core/converter_launch.h"
#include "core/errors.h"
#include "core/integer_text.h"

namespace vantrel {

struct TJobServer::TJob : TIdPeerData {
  std::string FJobFileName;
  TJobFile FJobFile;
  bool FCountedBusy = false;
  // Inside a line longer than the read buffer.
  bool FInLongLine = false;
};

namespace {

std::vector<std::string> BindingBlock(const std::string& banner, const std::string& address, int port) {
  return {banner, "IP       :" + address, "Port     :" + std::to_string(port)};
}

}  // namespace

TJobServer::TJobServer(WindowPort& window, std::unique_ptr<TProcessLauncher> launcher)
    : FWindow(window), FLauncher(std::move(launcher)), TCPServer(*this) {}

TJobServer::~TJobServer() {
  TCPServer.SetActive(false);
  // No converter's end may reach us once we are gone.
  FLauncher.reset();
}

void TJobServer::MaskEditExit() {
  if (FBusy) {
    return;
  }
  TCPServer.SetActive(false);

  std::string previous_address = "127.0.0.1";
  int previous_port = 9100;
  if (FHasCurrentBinding) {
    previous_address = TCPServer.Bindings.back().IP;
    previous_port = TCPServer.Bindings.back().Port;
  }

  const std::string address = NormalizeAddress(FWindow.ReadField(TSettingField::Edit3));
  FWindow.WriteField(TSettingField::Edit3, address);
  const int port = StrToInt(Trim(FWindow.ReadField(TSettingField::MaskEdit2)));

  // Only the current binding listens; earlier applies leave nothing behind.
  TCPServer.Bindings = {TIdSocketHandle{address, port, {}, 0}};
  FHasCurrentBinding = true;
  try {
    TCPServer.SetActive(true);
  } catch (const Exception&) {
    if (previous_address.empty()) {
      previous_address = "127.0.0.1";
    }
    FWindow.WriteField(TSettingField::Edit3, previous_address);
    FWindow.WriteField(TSettingField::MaskEdit2, std::to_string(previous_port));
    TCPServer.Bindings = {TIdSocketHandle{previous_address, previous_port, {}, 0}};
    TCPServer.SetActive(true);
    FWindow.AddStatusLines(BindingBlock("==================Binding Error!=====================", address, port));
    return;
  }
  FWindow.AddStatusLines(BindingBlock("==================Binding Changed====================", address, port));
}

void TJobServer::MaskEditKeyPress(char key) {
  if (key == '\r') {
    MaskEditExit();
  }
}

void TJobServer::OnAccept(const std::shared_ptr<TIdPeerThread>& connection) {
  // The Temp. field is read as the connection arrives: that decides which job file it
  // waits for when an earlier job still has it.
  auto job = std::make_unique<TJob>();
  job->FJobFileName = JobFileName(FWindow.ReadField(TSettingField::Edit1), connection->Binding().PeerIP,
                                  connection->Binding().Port);
  const std::string job_file_name = job->FJobFileName;
  connection->Data = std::move(job);
  FJobFiles.Admit(job_file_name, connection);
}

void TJobServer::TCPServerConnect(TIdPeerThread& connection) {
  TJob& job = static_cast<TJob&>(*connection.Data);
  const TIdSocketHandle& binding = connection.Binding();
  {
    std::lock_guard lock(FJobMutex);
    ++FReceivingJobs;
  }
  FWindow.AddStatusLines({"=======================Connect=======================", "Peer IP  :" + binding.PeerIP,
                          "Peer Port:" + std::to_string(binding.PeerPort)});
  {
    std::lock_guard lock(FJobMutex);
    FWindow.SetStateIcon(1);
  }
  FWindow.ClearData();
  job.FJobFile.Open(job.FJobFileName);
  FWindow.AddStatusLines({"===================Output opened=====================", "File     :" + job.FJobFileName});
  SetBusy(true);
  job.FCountedBusy = true;
}

void TJobServer::TCPServerExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) {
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
  if (end == TLineEnd::LineFeed) {
    job.FJobFile.WriteLines(bytes);
  } else {
    job.FJobFile.Write(bytes);
  }
}

void TJobServer::TCPServerDisconnect(TIdPeerThread& connection) {
  TJob& job = static_cast<TJob&>(*connection.Data);
  FWindow.AddStatusLines({"--------------------DisConnect-----------------------"});
  bool closed = false;
  if (job.FJobFile.IsOpen()) {
    try {
      job.FJobFile.Close();
      closed = true;
    } catch (const EInOutError&) {
      // The file is released all the same; a converter is not started on what may be cut.
    }
  }
  const bool released_later = closed ? RunProgram(job) : false;
  if (!closed) {
    SetRestingIcon();
  }
  {
    std::lock_guard lock(FJobMutex);
    --FReceivingJobs;
  }
  if (job.FCountedBusy) {
    SetBusy(false);
  }
  if (!released_later) {
    FJobFiles.Release(job.FJobFileName);
  }
}

bool TJobServer::RunProgram(const TJob& job) {
  const std::string program = FWindow.ReadField(TSettingField::Edit2);
  if (program.empty()) {
    SetRestingIcon();
    return false;
  }
  {
    std::lock_guard lock(FJobMutex);
    FWindow.SetStateIcon(2);
  }
  const TLaunchPlan plan = PlanLaunchPosix(program, job.FJobFileName);
  FWindow.AddStatusLines(plan.StatusLines);
  bool released_later = false;
  try {
    TProcessWatch watch;
    watch.Patience = ConverterPatience;
    watch.OnDone = [this, job_file_name = job.FJobFileName] { FJobFiles.Release(job_file_name); };
    watch.OnExit = [this, program, job_file_name = job.FJobFileName](const std::string& failure) {
      if (!failure.empty()) {
        FWindow.AddStatusLines({"Fehler   :" + program + " beendet " + failure + " (" + job_file_name + ")"});
      }
    };
    FLauncher->Start(plan.Program, plan.Arguments, std::move(watch));
    released_later = true;
  } catch (const Exception& error) {
    FWindow.AddStatusLines({"Fehler   :" + program + " nicht gestartet: " + error.what()});
  }
  SetRestingIcon();
  return released_later;
}

void TJobServer::SetBusy(bool busy) {
  std::lock_guard lock(FJobMutex);
  if (busy ? FOpenJobs++ == 0 : --FOpenJobs == 0) {
    FBusy = busy;
    FWindow.SetAddressLock(busy);
  }
}

void TJobServer::SetRestingIcon() {
  std::lock_guard lock(FJobMutex);
  FWindow.SetStateIcon(FReceivingJobs > 1 ? 1 : 0);
}

}  // namespace vantrel
