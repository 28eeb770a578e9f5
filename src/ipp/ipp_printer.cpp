// The IPP Everywhere printer.
#include "ipp/ipp_printer.h"

#include <arpa/inet.h>
#include <cups/raster.h>
#include <netinet/in.h>
#include <pappl/pappl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/address_text.h"
#include "core/errors.h"
#include "ipp/client_requests.h"

namespace vantrel {

namespace {

constexpr const char* kDriverName = "vantrel";
constexpr const char* kPrinterName = "Vantrel";
// Every format is passed on as it arrived; the converter makes the PDF.
constexpr const char* kPassedFormats[] = {"application/postscript", "image/jpeg", "image/png"};

// PAPPL prints raster documents while they arrive, on the client's thread.
bool IsRaster(const char* format) {
  return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

std::vector<std::string> BindingBlock(const std::string& banner, const std::string& address, int port) {
  return {banner, "IP       :" + address, "Port     :" + std::to_string(port)};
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
// learns why not, as the raw port's activation does.
void ProbeBinding(const std::string& address, int port) {
  const std::optional<sockaddr_in> socket_address =
      port >= 1 && port <= 65535 ? SocketAddress(address, port) : std::nullopt;
  if (!socket_address) {
    throw EIdSocketError(EINVAL, std::strerror(EINVAL));
  }
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    throw EIdSocketError(errno, std::strerror(errno));
  }
  const int on = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const int result = bind(probe, reinterpret_cast<const sockaddr*>(&*socket_address), sizeof *socket_address);
  const int error = errno;
  close(probe);
  if (result != 0) {
    if (error == EADDRINUSE) {
      throw EIdCouldNotBindSocket();
    }
    throw EIdSocketError(error, std::strerror(error));
  }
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

// One IPP job between its creation and its end.
struct TJobContext {
  std::mutex Mutex;
  std::condition_variable DecidedChanged;
  bool Decided = false;
  bool Held = false;
  std::unique_ptr<TDoorJob> Writer;  // empty when refused, or once the print path took it
  std::string RefusedReason;
  // A raster job's PWG stream into the writer.
  cups_raster_t* Raster = nullptr;
  bool RasterWriteFailed = false;
};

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
  static bool OnDriver(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                       pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs, void* data);
  static bool OnPrintFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
  static bool OnFilter(pappl_job_t* job, pappl_device_t* device, void* data);
  static bool OnRasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
  static bool OnRasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
  static bool OnRasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                                const unsigned char* line);
  static bool OnRasterEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
  static bool OnRasterEndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
  static void OnIdentify(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);
  static ssize_t WriteRaster(void* context, unsigned char* buffer, size_t bytes);

  static TImpl& Of(pappl_job_t* job);

  void JobCreated(pappl_job_t* job);
  void Decide(int job_id, const std::shared_ptr<TJobContext>& context, std::unique_ptr<TDoorJob> writer);
  void JobEnded(int job_id);
  std::shared_ptr<TJobContext> Context(int job_id);
  // Holds and releases run on the worker, in the order they were posted.
  void Post(std::function<void()> task);
  void RunTasks();
  // Waits until the door decided; the writer, or none when the job was refused.
  std::unique_ptr<TDoorJob> TakeWriter(TJobContext& context);
  bool PrintSpooledFile(pappl_job_t* job);
  // Starts PAPPL's loop on the runner thread.
  void RunKeepingSignals();

  TJobDoor& FDoor;
  std::function<void(std::vector<std::string>)> FStatus;
  pappl_system_t* FSystem = nullptr;
  pappl_printer_t* FPrinter = nullptr;
  std::string FAddress;
  int FPort = 0;
  std::string FSpoolDirectory;
  std::thread FRunner;

  std::mutex FJobsMutex;
  std::map<int, std::shared_ptr<TJobContext>> FJobs;
  bool FStopping = false;

  std::mutex FTasksMutex;
  std::condition_variable FTasksChanged;
  std::deque<std::function<void()>> FTasks;
  bool FTasksEnd = false;
  std::thread FWorker;
};

// The driver's callbacks get the job; its printer's driver extension is us.
TIppPrinter::TImpl& TIppPrinter::TImpl::Of(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return *static_cast<TImpl*>(data.extension);
}

void TIppPrinter::TImpl::Start(const TIppPrinterOptions& options) {
  try {
    ProbeBinding(options.Address, options.Port);
  } catch (const EIdActivationError& error) {
    auto block = BindingBlock("==================Binding Error!=====================", options.Address, options.Port);
    block.push_back("Grund    :IPP-Drucker: " + std::system_category().message(error.LastError));
    FStatus(block);
    throw;
  }
  std::string spool_template = options.SpoolParent + "/vantrel-ipp-XXXXXX";
  if (mkdtemp(spool_template.data()) == nullptr) {
    throw EInOutError("IPP: " + spool_template + " nicht angelegt");
  }
  FSpoolDirectory = spool_template;
  FAddress = options.Address;
  FPort = options.Port;
  const std::string log_file = options.LogFile.empty() ? "-" : options.LogFile;
  const pappl_loglevel_t log_level = options.LogFile.empty() ? PAPPL_LOGLEVEL_FATAL : PAPPL_LOGLEVEL_DEBUG;
  // No TLS, no web pages, no raw socket of PAPPL's (the raw port is ours), one queue. Without
  // an authentication service PAPPL allows administrative operations from this machine only.
  // With an Avahi daemon PAPPL announces the printer as _ipp._tcp; clients that look for
  // printers (AirPrint, Mopria, CUPS) browse its _print subtype.
  FSystem = papplSystemCreate(PAPPL_SOPTIONS_NO_TLS, kPrinterName, options.Port, "_print", FSpoolDirectory.c_str(),
                              log_file.c_str(), log_level, nullptr, false);
  if (FSystem == nullptr || !papplSystemAddListeners(FSystem, options.Address.c_str())) {
    if (FSystem != nullptr) {
      papplSystemDelete(FSystem);
      FSystem = nullptr;
    }
    std::filesystem::remove_all(FSpoolDirectory);
    auto block = BindingBlock("==================Binding Error!=====================", options.Address, options.Port);
    block.push_back("Grund    :IPP-Drucker: " + std::system_category().message(EADDRINUSE));
    FStatus(block);
    throw EIdCouldNotBindSocket();
  }
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  papplSystemSetUUID(FSystem, PrinterUUID(host, options.Port).c_str());
  papplSystemSetEventCallback(FSystem, OnEvent, this);
  for (const char* format : kPassedFormats) {
    papplSystemAddMIMEFilter(FSystem, format, "application/pdf", OnFilter, this);
  }
  static pappl_pr_driver_t drivers[] = {{kDriverName, "Vantrel PDF", nullptr, nullptr}};
  papplSystemSetPrinterDrivers(FSystem, 1, drivers, nullptr, nullptr, OnDriver, this);
  FPrinter = papplPrinterCreate(FSystem, 0, kPrinterName, kDriverName, "MFG:Vantrel;MDL:PDF;CMD:PDF,PS,JPEG,PWG,URF;",
                                "file:///dev/null");
  if (FPrinter == nullptr) {
    papplSystemDelete(FSystem);
    FSystem = nullptr;
    std::filesystem::remove_all(FSpoolDirectory);
    throw EInOutError("IPP: Drucker nicht angelegt");
  }
  // A single queue gets one active job by default, and a second client's job would be
  // answered busy: jobs queue instead.
  papplPrinterSetMaxActiveJobs(FPrinter, 0);
  pappl_supply_t supply{};
  supply.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::snprintf(supply.description, sizeof supply.description, "%s", "PDF");
  supply.level = 100;
  supply.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(FPrinter, 1, &supply);
  {
    const std::lock_guard lock(FJobsMutex);
    FStopping = false;
  }
  FTasksEnd = false;
  FWorker = std::thread([this] { RunTasks(); });
  RunKeepingSignals();
  auto block = BindingBlock("=====================IPP-Drucker=====================", options.Address, options.Port);
  block.push_back("URI      :ipp://" + options.Address + ":" + std::to_string(options.Port) + "/ipp/print");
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
  std::map<int, std::shared_ptr<TJobContext>> waiting;
  {
    const std::lock_guard lock(FJobsMutex);
    FStopping = true;
    waiting = FJobs;
  }
  // A job still waiting for its job file ends refused, so PAPPL's job threads can finish.
  for (auto& [job_id, context] : waiting) {
    std::unique_ptr<TDoorJob> unused;
    {
      const std::lock_guard lock(context->Mutex);
      context->Decided = true;
      unused = std::move(context->Writer);
    }
    context->DecidedChanged.notify_all();
    if (unused) {
      unused->End();
    }
  }
  papplSystemShutdown(FSystem);
  WakeLoop(FAddress, FPort);
  FRunner.join();
  {
    const std::lock_guard lock(FTasksMutex);
    FTasksEnd = true;
  }
  FTasksChanged.notify_one();
  FWorker.join();
  papplSystemDelete(FSystem);
  FSystem = nullptr;
  FPrinter = nullptr;
  std::filesystem::remove_all(FSpoolDirectory);
}

void TIppPrinter::TImpl::OnEvent(pappl_system_t*, pappl_printer_t*, pappl_job_t* job, pappl_event_t event, void* data) {
  if (job == nullptr) {
    return;
  }
  TImpl& self = *static_cast<TImpl*>(data);
  if (event & PAPPL_EVENT_JOB_CREATED) {
    self.JobCreated(job);
  }
  if (event & PAPPL_EVENT_JOB_COMPLETED) {
    self.JobEnded(papplJobGetID(job));
  }
}

void TIppPrinter::TImpl::JobCreated(pappl_job_t* job) {
  const int job_id = papplJobGetID(job);
  auto context = std::make_shared<TJobContext>();
  {
    const std::lock_guard lock(FJobsMutex);
    if (FStopping) {
      return;
    }
    FJobs[job_id] = context;
  }
  const char* name = papplJobGetName(job);
  const char* user = papplJobGetUsername(job);
  const TClientPeer peer = CurrentClientPeer();
  TDoorClient client{
      peer.IP, peer.Port, FPort, {std::string("IPP-Job  :") + (name ? name : "") + " (" + (user ? user : "") + ")"}};
  FDoor.Admit(std::move(client),
              {.Admitted = [this, job_id,
                            context](std::unique_ptr<TDoorJob> writer) { Decide(job_id, context, std::move(writer)); },
               .Refused =
                   [this, job_id, context](const std::string& reason) {
                     {
                       const std::lock_guard lock(context->Mutex);
                       context->RefusedReason = reason;
                     }
                     Decide(job_id, context, nullptr);
                   }});
  // PAPPL runs one job at a time: a job that waits for its job file is held, so the jobs of
  // other clients pass it, and released once the door decided. PAPPL announces the job with
  // the job locked, so the hold is left to the worker, and the client's document is read
  // only once it is settled (see HoldAsked). Raster jobs print while they arrive and cannot
  // be held: they wait in their print callback.
  if (IsRaster(papplJobGetFormat(job))) {
    return;
  }
  HoldAsked();
  Post([this, job_id, context] {
    bool decided = false;
    {
      const std::lock_guard lock(context->Mutex);
      decided = context->Decided;
    }
    pappl_job_t* job = decided ? nullptr : papplPrinterFindJob(FPrinter, job_id);
    const bool held = job != nullptr && papplJobHold(job, nullptr, "indefinite", 0);
    {
      const std::lock_guard lock(context->Mutex);
      context->Held = held;
    }
    HoldSettled();
  });
}

void TIppPrinter::TImpl::Decide(int job_id, const std::shared_ptr<TJobContext>& context,
                                std::unique_ptr<TDoorJob> writer) {
  {
    const std::lock_guard lock(context->Mutex);
    context->Decided = true;
    context->Writer = std::move(writer);
  }
  context->DecidedChanged.notify_all();
  // After the hold, which was posted before.
  Post([this, job_id, context] {
    bool held = false;
    {
      const std::lock_guard lock(context->Mutex);
      held = std::exchange(context->Held, false);
    }
    // Found again by its number: a held job that was cancelled may be gone.
    pappl_job_t* job = held ? papplPrinterFindJob(FPrinter, job_id) : nullptr;
    if (job == nullptr) {
      return;
    }
    // A job still receiving its document must not turn pending before it is in: PAPPL would
    // start it without a file. Held without a hold-until it stays held until its document is
    // in and then turns pending by itself; one whose document is in is released here. Should
    // the document come in between the two steps, either way ends in pending.
    papplJobHold(job, nullptr, nullptr, 0);
    if (papplJobGetFilename(job) != nullptr) {
      papplJobRelease(job, nullptr);
    }
  });
}

void TIppPrinter::TImpl::Post(std::function<void()> task) {
  {
    const std::lock_guard lock(FTasksMutex);
    FTasks.push_back(std::move(task));
  }
  FTasksChanged.notify_one();
}

void TIppPrinter::TImpl::RunTasks() {
  std::unique_lock lock(FTasksMutex);
  for (;;) {
    FTasksChanged.wait(lock, [this] { return !FTasks.empty() || FTasksEnd; });
    if (FTasks.empty()) {
      return;
    }
    std::function<void()> task = std::move(FTasks.front());
    FTasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void TIppPrinter::TImpl::JobEnded(int job_id) {
  std::shared_ptr<TJobContext> context;
  {
    const std::lock_guard lock(FJobsMutex);
    const auto found = FJobs.find(job_id);
    if (found == FJobs.end()) {
      return;
    }
    context = found->second;
    FJobs.erase(found);
  }
  std::unique_ptr<TDoorJob> unused;
  {
    const std::lock_guard lock(context->Mutex);
    unused = std::move(context->Writer);
  }
  // Cancelled before it printed: an empty job, which leaves the job file as it was.
  if (unused) {
    unused->End();
  }
}

std::shared_ptr<TJobContext> TIppPrinter::TImpl::Context(int job_id) {
  const std::lock_guard lock(FJobsMutex);
  const auto found = FJobs.find(job_id);
  return found == FJobs.end() ? nullptr : found->second;
}

std::unique_ptr<TDoorJob> TIppPrinter::TImpl::TakeWriter(TJobContext& context) {
  std::unique_lock lock(context.Mutex);
  context.DecidedChanged.wait(lock, [&] { return context.Decided; });
  return std::move(context.Writer);
}

bool TIppPrinter::TImpl::PrintSpooledFile(pappl_job_t* job) {
  const std::shared_ptr<TJobContext> context = Context(papplJobGetID(job));
  if (!context) {
    return false;
  }
  std::unique_ptr<TDoorJob> writer = TakeWriter(*context);
  if (!writer) {
    const std::lock_guard lock(context->Mutex);
    papplJobSetMessage(job, "%s", context->RefusedReason.c_str());
    return false;
  }
  std::FILE* file = std::fopen(papplJobGetFilename(job), "rb");
  if (file == nullptr) {
    writer->End();
    return false;
  }
  bool written = true;
  try {
    std::vector<char> buffer(512 * 1024);
    std::size_t count = 0;
    while (!papplJobIsCanceled(job) && (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
      writer->Write(std::string_view(buffer.data(), count));
    }
  } catch (const EInOutError&) {
    written = false;
  }
  std::fclose(file);
  // A job cancelled while it was copied is cut, as a raw job its sender broke off: no
  // converter runs on the part that arrived.
  if (papplJobIsCanceled(job)) {
    writer.reset();
    return false;
  }
  return writer->End() != TJobEnd::Failed && written;
}

bool TIppPrinter::TImpl::OnPrintFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  return Of(job).PrintSpooledFile(job);
}

bool TIppPrinter::TImpl::OnFilter(pappl_job_t* job, pappl_device_t*, void* data) {
  return static_cast<TImpl*>(data)->PrintSpooledFile(job);
}

// Raster jobs arrive line by line on the client's thread; they are written out again as
// PWG raster, which the converter reads (Apple raster too becomes PWG raster here).
ssize_t TIppPrinter::TImpl::WriteRaster(void* data, unsigned char* buffer, size_t bytes) {
  auto& context = *static_cast<TJobContext*>(data);
  try {
    context.Writer->Write(std::string_view(reinterpret_cast<const char*>(buffer), bytes));
  } catch (const EInOutError&) {
    context.RasterWriteFailed = true;
    return -1;
  }
  return static_cast<ssize_t>(bytes);
}

bool TIppPrinter::TImpl::OnRasterStartJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  const std::shared_ptr<TJobContext> context = Of(job).Context(papplJobGetID(job));
  if (!context) {
    return false;
  }
  std::unique_ptr<TDoorJob> writer = Of(job).TakeWriter(*context);
  if (!writer) {
    return false;
  }
  // Only this client's thread touches the raster state from here on; the job's data names it
  // for the callbacks of every line.
  context->Writer = std::move(writer);
  context->Raster = cupsRasterOpenIO(WriteRaster, context.get(), CUPS_RASTER_WRITE_PWG);
  papplJobSetData(job, context.get());
  return context->Raster != nullptr;
}

bool TIppPrinter::TImpl::OnRasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  const auto* context = static_cast<TJobContext*>(papplJobGetData(job));
  return context != nullptr && context->Raster != nullptr && cupsRasterWriteHeader2(context->Raster, &options->header);
}

bool TIppPrinter::TImpl::OnRasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned,
                                           const unsigned char* line) {
  const auto* context = static_cast<TJobContext*>(papplJobGetData(job));
  return context != nullptr && context->Raster != nullptr &&
         cupsRasterWritePixels(context->Raster, const_cast<unsigned char*>(line), options->header.cupsBytesPerLine) > 0;
}

bool TIppPrinter::TImpl::OnRasterEndPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned) { return true; }

bool TIppPrinter::TImpl::OnRasterEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  auto* context = static_cast<TJobContext*>(papplJobGetData(job));
  if (context == nullptr || !context->Writer) {
    return false;
  }
  papplJobSetData(job, nullptr);
  if (context->Raster) {
    cupsRasterClose(context->Raster);
    context->Raster = nullptr;
  }
  std::unique_ptr<TDoorJob> writer = std::move(context->Writer);
  return writer->End() != TJobEnd::Failed && !context->RasterWriteFailed;
}

// Nothing to light up or sound: the printer is a program.
void TIppPrinter::TImpl::OnIdentify(pappl_printer_t*, pappl_identify_actions_t, const char*) {}

bool TIppPrinter::TImpl::OnDriver(pappl_system_t*, const char*, const char*, const char*, pappl_pr_driver_data_t* data,
                                  ipp_t** attrs, void* self) {
  data->extension = self;
  data->printfile_cb = OnPrintFile;
  data->rstartjob_cb = OnRasterStartJob;
  data->rstartpage_cb = OnRasterStartPage;
  data->rwriteline_cb = OnRasterWriteLine;
  data->rendpage_cb = OnRasterEndPage;
  data->rendjob_cb = OnRasterEndJob;
  data->identify_cb = OnIdentify;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->format = "application/pdf";
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", "Vantrel PDF");
  data->ppm = 60;
  data->ppm_color = 60;
  data->kind = PAPPL_KIND_DOCUMENT;
  data->has_supplies = true;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported =
      static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_COLOR);
  data->color_default = PAPPL_COLOR_MODE_AUTO;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 |
                                                        PAPPL_PWG_RASTER_TYPE_SRGB_8);
  data->duplex = PAPPL_DUPLEX_NORMAL;
  data->sides_supported = static_cast<pappl_sides_t>(PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                                                     PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = 300;
  data->y_resolution[0] = 300;
  data->x_default = 300;
  data->y_default = 300;
  data->left_right = 423;
  data->bottom_top = 423;
  static const char* const media[] = {"iso_a4_210x297mm", "iso_a5_148x210mm", "na_letter_8.5x11in", "na_legal_8.5x14in",
                                      "na_index-4x6_4x6in"};
  data->num_media = static_cast<int>(std::size(media));
  for (int i = 0; i < data->num_media; ++i) {
    data->media[i] = media[i];
  }
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 1;
  data->type[0] = "stationery";
  pappl_media_col_t& a4 = data->media_default;
  std::snprintf(a4.size_name, sizeof a4.size_name, "%s", "iso_a4_210x297mm");
  a4.size_width = 21000;
  a4.size_length = 29700;
  a4.left_margin = a4.right_margin = data->left_right;
  a4.top_margin = a4.bottom_margin = data->bottom_top;
  std::snprintf(a4.source, sizeof a4.source, "%s", "main");
  std::snprintf(a4.type, sizeof a4.type, "%s", "stationery");
  data->media_ready[0] = a4;

  *attrs = ippNew();
  static const char* const intents[] = {"auto", "perceptual", "relative"};
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                static_cast<int>(std::size(intents)), nullptr, intents);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  // Required of every IPP Everywhere printer. Documents reach the converter whole, so an
  // override of some pages changes nothing here.
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  static const char* const overrides[] = {"document-number", "pages"};
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", static_cast<int>(std::size(overrides)),
                nullptr, overrides);
  return true;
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
