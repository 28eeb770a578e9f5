// The IPP Everywhere printer: PAPPL's system from start to stop, its binding and its threads.
#include "ipp/ipp_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pappl/pappl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "core/address_text.h"
#include "core/errors.h"
#include "core/host_environment.h"
#include "core/system_error_text.h"
#include "ipp/client_requests.h"
#include "ipp/dnssd_record.h"
#include "ipp/ipp_driver.h"
#include "ipp/job_handover.h"
#include "ipp/raster_header_reads.h"

namespace vantrel {

namespace {

constexpr const char* kPrinterName = "Vantrel";
// Every format is passed on as it arrived; the converter makes the PDF.
constexpr const char* kPassedFormats[] = {"application/postscript", "image/jpeg", "image/png", "text/plain"};
constexpr const char* kSpoolPrefix = "vantrel-ipp-";

// Documents still arriving and jobs waiting for the job path get this long at a stop; PAPPL's
// threads then end within the rest.
constexpr std::chrono::seconds kHandOverGrace{10};
constexpr std::chrono::seconds kThreadsGrace{5};

std::vector<std::string> BindingBlock(const std::string& banner, const std::string& address, int port) {
  return {banner, "IP       :" + NormalizeAddress(address), "Port     :" + std::to_string(port)};
}

// The IPv4 address and port, or none when the text is no dotted address.
std::optional<sockaddr_in> SocketAddress(const std::string& address, int port) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1) {
    return std::nullopt;
  }
  return socket_address;
}

// PAPPL tells only whether it could listen. A socket of our own, bound and closed at once,
// learns why not; 0 when it could.
int ProbeBinding(const std::string& address, int port) {
  const std::optional<sockaddr_in> socket_address =
      port >= 1 && port <= 65535 ? SocketAddress(address, port) : std::nullopt;
  if (!socket_address) {
    return EINVAL;
  }
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return errno;
  }
  const int on = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const int result = bind(probe, reinterpret_cast<const sockaddr*>(&*socket_address), sizeof *socket_address);
  const int error = result == 0 ? 0 : errno;
  close(probe);
  return error;
}

// PAPPL's loop sees a shutdown only when its poll for new connections returns, which it does
// every 30 seconds when idle: a connection of our own ends the wait at once. Should it fail,
// the loop ends at its next turn.
void WakeLoop(const std::string& address, int port) {
  sockaddr_in socket_address = SocketAddress(address, port).value_or(sockaddr_in{});
  if (socket_address.sin_addr.s_addr == htonl(INADDR_ANY)) {
    socket_address = *SocketAddress("127.0.0.1", port);
  }
  const int wake = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (wake >= 0) {
    connect(wake, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address);
    close(wake);
  }
}

// Spool folders of processes that no longer run: a kill -9 leaves them behind. Each folder
// carries its process's number; only folders of our own user are touched.
void RemoveStaleSpools(const std::string& parent) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kSpoolPrefix, 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error)) {
      continue;
    }
    const long pid = std::strtol(name.c_str() + std::strlen(kSpoolPrefix), nullptr, 10);
    struct stat status {};
    if (pid <= 0 || pid == getpid() || lstat(entry.path().c_str(), &status) != 0 || status.st_uid != geteuid()) {
      continue;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

}  // namespace

class TIppPrinter::TImpl {
 public:
  TImpl(TJobDoor& door, std::function<void(std::vector<std::string>)> status)
      : FDoor(door), FStatus(std::move(status)) {}

  void Start(const TIppPrinterOptions& options);
  void Stop();
  bool Active() const { return FSystem != nullptr; }

 private:
  static void OnEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
                      void* data);
  static bool OnOperation(pappl_client_t* client, void* data);
  // Starts PAPPL's loop on the runner thread.
  void RunKeepingSignals();
  void Delete();

  TJobDoor& FDoor;
  std::function<void(std::vector<std::string>)> FStatus;
  std::unique_ptr<TJobHandover> FHandover;
  pappl_system_t* FSystem = nullptr;
  pappl_printer_t* FPrinter = nullptr;
  std::string FAddress;
  int FPort = 0;
  std::string FSpoolDirectory;
  std::thread FRunner;
};

void TIppPrinter::TImpl::Start(const TIppPrinterOptions& options) {
  if (const int error = ProbeBinding(options.Address, options.Port); error != 0) {
    auto block = BindingBlock("==================Binding Error!=====================", options.Address, options.Port);
    block.push_back("Grund    :IPP-Drucker: " + SystemErrorText(error));
    FStatus(block);
    throw std::system_error(error, std::system_category(), "IPP-Drucker");
  }
  CheckRequestInterposers();
  CheckRasterHeaderInterposer();
  CheckTxtRecordInterposer();
  RemoveStaleSpools(options.SpoolParent);
  std::string spool_template = options.SpoolParent + "/" + kSpoolPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(spool_template.data()) == nullptr) {
    throw EInOutError("IPP: " + spool_template + " nicht angelegt");
  }
  FSpoolDirectory = spool_template;
  FAddress = options.Address;
  FPort = options.Port;
  FHandover = std::make_unique<TJobHandover>(FDoor, options.Port, FStatus);
  const std::string log_file = options.LogFile.empty() ? "-" : options.LogFile;
  const pappl_loglevel_t log_level = options.LogFile.empty() ? PAPPL_LOGLEVEL_FATAL : PAPPL_LOGLEVEL_DEBUG;
  // No TLS, no web pages, no raw socket of PAPPL's (the raw port is ours), one queue. Who may
  // do what is decided by the hand-over, before PAPPL sees a request. With an Avahi daemon
  // PAPPL announces the printer as _ipp._tcp; clients that look for printers (AirPrint,
  // Mopria, CUPS) browse its _print subtype.
  FSystem = papplSystemCreate(PAPPL_SOPTIONS_NO_TLS, kPrinterName, options.Port, "_print", FSpoolDirectory.c_str(),
                              log_file.c_str(), log_level, nullptr, false);
  if (FSystem == nullptr || !papplSystemAddListeners(FSystem, options.Address.c_str())) {
    Delete();
    auto block = BindingBlock("==================Binding Error!=====================", options.Address, options.Port);
    block.push_back("Grund    :IPP-Drucker: " + SystemErrorText(EADDRINUSE));
    FStatus(block);
    throw std::system_error(EADDRINUSE, std::system_category(), "IPP-Drucker");
  }
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  papplSystemSetUUID(FSystem, PrinterUUID(host, options.Port).c_str());
  papplSystemSetEventCallback(FSystem, OnEvent, FHandover.get());
  papplSystemSetOperationCallback(FSystem, OnOperation, FHandover.get());
  for (const char* format : kPassedFormats) {
    papplSystemAddMIMEFilter(FSystem, format, "application/pdf", PassDocument, FHandover.get());
  }
  papplSystemSetMIMECallback(FSystem, OtherFormat, nullptr);
  AddPrinterPages(FSystem);
  static pappl_pr_driver_t drivers[] = {{kDriverName, "Vantrel PDF", nullptr, nullptr}};
  papplSystemSetPrinterDrivers(FSystem, 1, drivers, nullptr, nullptr, FillDriverData, FHandover.get());
  FPrinter = papplPrinterCreate(FSystem, 0, kPrinterName, kDriverName, "MFG:Vantrel;MDL:PDF;CMD:PDF,PS,JPEG,PWG,URF;",
                                "file:///dev/null");
  if (FPrinter == nullptr) {
    Delete();
    throw EInOutError("IPP: Drucker nicht angelegt");
  }
  FHandover->SetPrinter(FPrinter, FSpoolDirectory);
  // A single queue gets one active job by default, and a second client's job would be
  // answered busy: jobs queue instead.
  papplPrinterSetMaxActiveJobs(FPrinter, 0);
  pappl_supply_t supply{};
  supply.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::snprintf(supply.description, sizeof supply.description, "%s", "PDF");
  supply.level = 100;
  supply.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(FPrinter, 1, &supply);
  InstallRequestHooks(FHandover.get());
  RunKeepingSignals();
  auto block = BindingBlock("=====================IPP-Drucker=====================", options.Address, options.Port);
  // Bound to every address, the printer is reached at the one the raw port would take.
  std::string reached_at = options.Address;
  if (SocketAddress(reached_at, options.Port).value_or(sockaddr_in{}).sin_addr.s_addr == htonl(INADDR_ANY)) {
    reached_at = AddressToText(TPosixHostEnvironment().FirstLocalAddress());
  }
  block.push_back("URI      :ipp://" + reached_at + ":" + std::to_string(options.Port) + "/ipp/print");
  FStatus(block);
}

// PAPPL sets handlers of its own for SIGTERM, SIGINT and SIGHUP as its loop starts, and they
// only end PAPPL: the desktop program would outlive a SIGTERM, and vantreld's waiting for
// them must not depend on PAPPL. The program's own handling is put back once PAPPL has set
// its handlers, which it does before it serves anything (SIGHUP last).
void TIppPrinter::TImpl::RunKeepingSignals() {
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction saved[std::size(kSignals)]{};
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &saved[i]);
  }
  auto running = std::make_shared<std::atomic<bool>>(true);
  FRunner = std::thread([system = FSystem, running] {
    papplSystemRun(system);
    *running = false;
  });
  struct sigaction current {};
  for (;;) {
    sigaction(SIGHUP, nullptr, &current);
    if (current.sa_handler != saved[std::size(kSignals) - 1].sa_handler || !*running) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &saved[i], nullptr);
  }
}

void TIppPrinter::TImpl::Stop() {
  if (FSystem == nullptr) {
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  FHandover->Stop(start + kHandOverGrace);
  // Every job has ended or was handed over: PAPPL's loop ends at its next turn.
  papplSystemShutdown(FSystem);
  WakeLoop(FAddress, FPort);
  FRunner.join();
  // Client threads outlive the loop; they must end before the system they use goes.
  ShutDownClientConnections();
  if (!WaitForClientThreads(std::chrono::steady_clock::now() + kThreadsGrace)) {
    // Deleting the system under a running thread would corrupt the heap; left to the end
    // of the process instead.
    FStatus({"Fehler   :IPP-Drucker: Verbindungen enden nicht, Drucker nicht abgebaut"});
    InstallRequestHooks(nullptr);
    FSystem = nullptr;
    FPrinter = nullptr;
    return;
  }
  InstallRequestHooks(nullptr);
  Delete();
}

void TIppPrinter::TImpl::Delete() {
  if (FSystem != nullptr) {
    papplSystemDelete(FSystem);
  }
  FSystem = nullptr;
  FPrinter = nullptr;
  std::error_code error;
  std::filesystem::remove_all(FSpoolDirectory, error);
}

void TIppPrinter::TImpl::OnEvent(pappl_system_t*, pappl_printer_t*, pappl_job_t* job, pappl_event_t event, void* data) {
  if (job == nullptr) {
    return;
  }
  auto& handover = *static_cast<TJobHandover*>(data);
  if (event & PAPPL_EVENT_JOB_CREATED) {
    handover.JobCreated(job);
  }
  if (event & PAPPL_EVENT_JOB_COMPLETED) {
    handover.JobCompleted(job);
  }
}

bool TIppPrinter::TImpl::OnOperation(pappl_client_t* client, void* data) {
  return static_cast<TJobHandover*>(data)->AnswerOwnOperation(client);
}

TIppPrinter::TIppPrinter(TJobDoor& door, std::function<void(std::vector<std::string>)> status)
    : FImpl(std::make_unique<TImpl>(door, std::move(status))) {}

TIppPrinter::~TIppPrinter() { Stop(); }

void TIppPrinter::Start(const TIppPrinterOptions& options) { FImpl->Start(options); }

void TIppPrinter::Stop() { FImpl->Stop(); }

bool TIppPrinter::Active() const { return FImpl->Active(); }

void StartIppPrinter(TIppPrinter& printer, const TSettings& settings) {
  const int port = settings.Options().IppPort;
  if (port <= 0) {
    return;
  }
  TIppPrinterOptions options;
  options.Address = AddressToText(htonl(ParseAddressText(settings.Read(TSetting::Address)).value_or(0)));
  options.Port = port;
  options.SpoolParent = settings.Read(TSetting::TempDirectory);
  printer.Start(options);
}

std::string PrinterUUID(const std::string& host, int port) {
  const std::string name = "vantrel-ipp:" + host + ":" + std::to_string(port);
  unsigned char hash[32];
  cupsHashData("sha-256", name.data(), name.size(), hash, sizeof hash);
  // A name-based UUID: version 5's layout, from the first 16 bytes of the hash.
  hash[6] = static_cast<unsigned char>((hash[6] & 0x0f) | 0x50);
  hash[8] = static_cast<unsigned char>((hash[8] & 0x3f) | 0x80);
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                hash[0], hash[1], hash[2], hash[3], hash[4], hash[5], hash[6], hash[7], hash[8], hash[9], hash[10],
                hash[11], hash[12], hash[13], hash[14], hash[15]);
  return text;
}

}  // namespace vantrel
