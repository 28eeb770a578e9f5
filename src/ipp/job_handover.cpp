// How IPP jobs reach the job path.
#include "ipp/job_handover.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/system_error_text.h"
#include "ipp/ipp_driver.h"
#include "ipp/job_options.h"
#include "ipp/printer_answers.h"
#include "ipp/raster_header_reads.h"
#include "ipp/request_rules.h"

namespace vantrel {

namespace {

constexpr std::size_t kCopyBlock = 512 * 1024;
// What a client names is shown in one status line, never more.
constexpr std::size_t kClientTextLimit = 200;

const std::string kNotAccepting = "Vantrel endet und nimmt keine Aufträge mehr an";
const std::string kThisMachineOnly = "nur von diesem Rechner aus erlaubt";
const std::string kOwnerOnly = "nur für den Absender des Auftrags erlaubt";
const std::string kNotOffered = "Wert nicht angeboten, und ipp-attribute-fidelity verlangt ihn";

// A text from a client, fit for one line: control characters become '?', and it is cut.
std::string LineText(std::string_view text) {
  std::string line;
  for (const char c : text.substr(0, kClientTextLimit)) {
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return line;
}

std::string StringAttribute(ipp_t* request, const char* name) {
  const char* value = ippGetString(ippFindAttribute(request, name, IPP_TAG_ZERO), 0, nullptr);
  return value == nullptr ? std::string() : std::string(value);
}

// The user a request speaks for, as PAPPL names a job's owner without authentication.
std::string RequestingUser(ipp_t* request) {
  const std::string user = StringAttribute(request, "requesting-user-name");
  return user.empty() ? "guest" : user;
}

// The job a request names, by job-uri or job-id; 0 for none.
int TargetJobId(ipp_t* request) {
  const std::string uri = StringAttribute(request, "job-uri");
  if (!uri.empty()) {
    const std::size_t slash = uri.rfind('/');
    return slash == std::string::npos ? 0 : std::atoi(uri.c_str() + slash + 1);
  }
  ipp_attribute_t* id = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
  return id == nullptr ? 0 : ippGetInteger(id, 0);
}

bool IsRasterFormat(const std::string& format) { return format == "image/pwg-raster" || format == "image/urf"; }

// PAPPL 1.3 keeps its bound of completed jobs only for jobs that ended over a minute ago, so a
// busy client's Get-Jobs for completed jobs is answered with every job of the last minute, and
// each round of a client that asks again and again takes longer than the one before. Such a
// request asks for the newest jobs within the bound.
void KeepToCompletedBound(ipp_t* request, int bound) {
  if (bound <= 0 || StringAttribute(request, "which-jobs") != "completed") {
    return;
  }
  ipp_attribute_t* limit = ippFindAttribute(request, "limit", IPP_TAG_INTEGER);
  if (limit == nullptr) {
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", bound);
  } else if (ippGetInteger(limit, 0) <= 0 || ippGetInteger(limit, 0) > bound) {
    ippSetInteger(request, &limit, 0, bound);
  }
}

// Keys of the submission gate for requests that hold it before PAPPL made their job.
std::atomic<int> gNextRequestKey{0};

// The submission gate (see TJobHandover::EnterGate). It outlives every printer: the print
// thread that leaves it may end after its printer has gone.
class TSubmissionGate {
 public:
  void Enter(int key) {
    std::unique_lock lock(FMutex);
    FFree.wait(lock, [this] { return FKey == 0 || FStopping; });
    if (!FStopping) {
      FKey = key;
      FDeferred = false;
    }
  }
  void Leave(int key) {
    {
      const std::lock_guard lock(FMutex);
      if (FKey != key) {
        return;
      }
      FKey = 0;
    }
    FFree.notify_all();
  }
  void Rekey(int from, int to) {
    const std::lock_guard lock(FMutex);
    if (FKey == from) {
      FKey = to;
    }
  }
  // The holder's print thread leaves it when the thread ends, after PAPPL's last look for
  // queued jobs on it; true when the key held it.
  bool Defer(int key) {
    const std::lock_guard lock(FMutex);
    if (FKey != key || FDeferred) {
      return false;
    }
    FDeferred = true;
    return true;
  }
  bool HeldUndeferred(int key) {
    const std::lock_guard lock(FMutex);
    return FKey == key && !FDeferred;
  }
  void SetStopping(bool stopping) {
    {
      const std::lock_guard lock(FMutex);
      FStopping = stopping;
    }
    FFree.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FFree;
  int FKey = 0;
  bool FDeferred = false;
  bool FStopping = false;
};

TSubmissionGate& Gate() {
  static auto* gate = new TSubmissionGate;
  return *gate;
}

// On a print thread that took the gate over: leaves it as the thread ends.
struct TGateAtThreadEnd {
  int Key = 0;
  ~TGateAtThreadEnd() {
    if (Key != 0) {
      Gate().Leave(Key);
    }
  }
};

thread_local TGateAtThreadEnd tGateAtThreadEnd;

void LeaveGateAtThreadEnd(int key) {
  if (Gate().Defer(key)) {
    tGateAtThreadEnd.Key = key;
  }
}

// What the thread's current request carries between Screen, PAPPL's handling and its answer.
struct TRequestState {
  bool Active = false;
  int Operation = 0;
  TClientPeer Peer;
  int Socket = -1;
  std::string User;
  // The job the request names; 0 for none.
  int TargetJob = 0;
  // PAPPL names itself in URIs by the request's Host field, which libcups writes as
  // "localhost" for 127.0.0.1: the host (HOST:PORT) the client named in its request's URI
  // instead, when that is an address; empty when the two agree.
  std::string HostField;
  std::string UriHost;
  // Print-Job: admitted before PAPPL creates the job, which takes it on this thread.
  std::unique_ptr<TDoorJob> Writer;
  std::string JobName;
  // What the job's client asked for, for its converter.
  std::vector<std::string> Options;
  // The job whose writer this request had admitted, and whether the request created it.
  int DocumentJobId = 0;
  bool CreatedJob = false;
  // Its document is raster, which PAPPL prints as it streams in.
  bool Raster = false;
  // The submission gate's key while this request holds it; 0 when it does not.
  int Gate = 0;
  // Why a page of its raster document was refused; it is answered with
  // client-error-document-unprintable-error.
  std::string RasterRefusal;
  // A refusal answered by AnswerOwnOperation, with the attribute it names as unsupported.
  int Status = 0;
  std::string Message;
  std::string Unoffered;
  int CancelJobId = 0;
};

thread_local TRequestState tRequest;

// The host the client named in its request's URI, when it differs from its Host field and is
// an IPv4 address (PAPPL accepts the Host field by its own rules; an address needs none).
void NoteHostUsed(http_t* http, ipp_t* request) {
  std::string uri = StringAttribute(request, "printer-uri");
  if (uri.empty()) {
    uri = StringAttribute(request, "job-uri");
  }
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (uri.empty() || httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                                     sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return;
  }
  in_addr address{};
  std::string field = httpGetField(http, HTTP_FIELD_HOST);
  const std::size_t colon = field.rfind(':');
  const std::string field_host = colon == std::string::npos ? field : field.substr(0, colon);
  if (inet_pton(AF_INET, host, &address) != 1 || field_host == host || colon == std::string::npos) {
    return;
  }
  tRequest.HostField = field;
  tRequest.UriHost = std::string(host) + field.substr(colon);
}

}  // namespace

std::string IppJobLine(const std::string& name, const std::string& user) {
  return "IPP-Job  :" + LineText(name) + " (" + LineText(user) + ")";
}

// The door's decision for a job that waits on some thread.
class TJobHandover::TAdmission {
 public:
  std::mutex Mutex;
  std::condition_variable Decided;
  bool Done = false;
  bool Abandoned = false;  // the waiter left: a late writer goes back at once
  bool Stopped = false;
  std::unique_ptr<TDoorJob> Writer;
  std::string Refused;
};

// A raster job's pages, written out again as PWG raster. Used by the printing thread only.
class TJobHandover::TRasterOut {
 public:
  explicit TRasterOut(std::unique_ptr<TDoorJob> writer) : FWriter(std::move(writer)) {}
  ~TRasterOut() {
    if (FRaster != nullptr) {
      cupsRasterClose(FRaster);
    }
  }

  // The job ends refused, for the reason, when it ends.
  void Refuse(const std::string& refusal) { FRefusal = refusal; }

  // The page as its client sent it; false, with the reason kept for End, when it is refused.
  bool Page(const cups_page_header2_t& header, const std::string& refusal) {
    if (!refusal.empty()) {
      Refuse(refusal);
      return false;
    }
    // The stream, and with it the job file, begins with the first page, so that a job
    // without one, or whose first page is refused, writes nothing.
    if (FRaster == nullptr) {
      FRaster = cupsRasterOpenIO(Write, this, CUPS_RASTER_WRITE_PWG);
    }
    FHeader = header;
    FLinesLeft = header.cupsHeight;
    return FRaster != nullptr && cupsRasterWriteHeader2(FRaster, &FHeader) && FFailure.empty();
  }

  // A line of the page in the client's layout. PAPPL passes as many lines as the job's media
  // has: those past the client's page are its padding.
  bool Line(const unsigned char* line) {
    if (FLinesLeft == 0) {
      return FRaster != nullptr;
    }
    --FLinesLeft;
    const unsigned bytes = FHeader.cupsBytesPerLine;
    return FRaster != nullptr && cupsRasterWritePixels(FRaster, const_cast<unsigned char*>(line), bytes) == bytes &&
           FFailure.empty();
  }

  // The lines of the page PAPPL dropped (those past the job's media, in its bottom margin),
  // white.
  bool EndPage() {
    if (FLinesLeft == 0) {
      return FRaster != nullptr;
    }
    const bool black_is_set = FHeader.cupsColorSpace == CUPS_CSPACE_K;
    std::vector<unsigned char> white(FHeader.cupsBytesPerLine, black_is_set ? 0x00 : 0xff);
    while (FLinesLeft > 0) {
      if (!Line(white.data())) {
        return false;
      }
    }
    return true;
  }

  // Ends the job whole, or aborted for the reason (or the refusal of a page); false when it
  // was not whole.
  bool End(const std::string& abort_reason, std::string& failure) {
    if (FRaster != nullptr) {
      cupsRasterClose(FRaster);
      FRaster = nullptr;
    }
    if (!abort_reason.empty() || !FRefusal.empty()) {
      // A refused page aborts the job too, and then PAPPL reports it as cancelled.
      failure = FRefusal.empty() ? abort_reason : FRefusal;
      FWriter->Abort(failure);
      return false;
    }
    if (FWriter->End() == TJobEnd::Failed || !FFailure.empty()) {
      failure = FFailure.empty() ? "Auftragsdatei nicht vollständig geschrieben" : FFailure;
      return false;
    }
    return true;
  }

 private:
  static ssize_t Write(void* context, unsigned char* buffer, size_t bytes) {
    auto& self = *static_cast<TRasterOut*>(context);
    try {
      self.FWriter->Write(std::string_view(reinterpret_cast<const char*>(buffer), bytes));
    } catch (const EInOutError& error) {
      self.FFailure = error.what();
      return -1;
    }
    return static_cast<ssize_t>(bytes);
  }

  std::unique_ptr<TDoorJob> FWriter;
  cups_raster_t* FRaster = nullptr;
  cups_page_header2_t FHeader{};
  unsigned FLinesLeft = 0;
  std::string FFailure;
  std::string FRefusal;
};

TJobHandover::TJobHandover(TJobDoor& door, int local_port, std::function<void(std::vector<std::string>)> status)
    : FDoor(door), FLocalPort(local_port), FStatus(std::move(status)) {
  Gate().SetStopping(false);
}

TJobHandover::~TJobHandover() = default;

void TJobHandover::SetPrinter(pappl_printer_t* printer, const std::string& spool_directory) {
  FPrinter = printer;
  FMostKOctets = SpoolKOctets(spool_directory);
}

std::unique_ptr<TDoorJob> TJobHandover::AdmitAndWait(const TEntry& job, std::string& refused) {
  auto admission = std::make_shared<TAdmission>();
  {
    const std::lock_guard lock(FMutex);
    if (FStopping) {
      refused = kNotAccepting;
      return nullptr;
    }
    FAdmissions.insert(admission);
  }
  TDoorClient client{job.Peer.IP, job.Peer.Port, FLocalPort, {IppJobLine(job.Name, job.User)}, job.Options};
  FDoor.Admit(std::move(client), {.Admitted =
                                      [admission](std::unique_ptr<TDoorJob> writer) {
                                        std::unique_lock lock(admission->Mutex);
                                        if (admission->Abandoned) {
                                          lock.unlock();
                                          writer->Withdraw();
                                          return;
                                        }
                                        admission->Writer = std::move(writer);
                                        admission->Done = true;
                                        admission->Decided.notify_all();
                                      },
                                  .Refused =
                                      [admission](const std::string& reason) {
                                        const std::lock_guard lock(admission->Mutex);
                                        admission->Refused = reason;
                                        admission->Done = true;
                                        admission->Decided.notify_all();
                                      }});
  std::unique_ptr<TDoorJob> writer;
  {
    std::unique_lock lock(admission->Mutex);
    admission->Decided.wait(lock, [&] { return admission->Done || admission->Stopped; });
    writer = std::move(admission->Writer);
    refused = admission->Done ? admission->Refused : kNotAccepting;
    admission->Abandoned = true;
  }
  {
    const std::lock_guard lock(FMutex);
    FAdmissions.erase(admission);
  }
  return writer;
}

void TJobHandover::Screen(http_t* http, ipp_t* request) {
  if (tRequest.Writer) {
    tRequest.Writer->Withdraw();
  }
  tRequest = {};
  tRequest.Active = true;
  tRequest.Operation = ippGetOperation(request);
  tRequest.Peer = PeerOf(http);
  tRequest.Socket = httpGetFd(http);
  tRequest.User = RequestingUser(request);
  tRequest.TargetJob = TargetJobId(request);
  NoteHostUsed(http, request);
  const int operation = ippGetOperation(request);
  const TOperationKind kind = KindOfOperation(operation);
  if (operation == IPP_OP_GET_JOBS && FPrinter != nullptr) {
    KeepToCompletedBound(request, papplPrinterGetMaxCompletedJobs(FPrinter));
  }
  const std::string operation_name = ippOpString(static_cast<ipp_op_t>(operation));
  // Answered by AnswerOwnOperation instead of PAPPL.
  const auto refuse = [&](int status, const std::string& message, int cancel_job_id = 0) {
    tRequest.Status = status;
    tRequest.Message = message;
    tRequest.CancelJobId = cancel_job_id;
    ippSetOperation(request, static_cast<ipp_op_t>(kRefusedOperation));
  };
  // Refuses the request unless its client may act on the job; true when refused.
  const auto refused_unless_owner = [&](int job_id) {
    TJobOwner owner;
    {
      const std::lock_guard lock(FMutex);
      if (const auto found = FJobs.find(job_id); found != FJobs.end()) {
        owner = {found->second.User, found->second.Peer.IP};
      }
    }
    if (MayActOnJob(tRequest.Peer.IP, tRequest.User, owner)) {
      return false;
    }
    refuse(IPP_STATUS_ERROR_FORBIDDEN, operation_name + " " + kOwnerOnly);
    return true;
  };

  switch (kind) {
    case TOperationKind::Other:
      return;
    case TOperationKind::Admin:
      if (!IsFromThisMachine(tRequest.Peer.IP)) {
        refuse(IPP_STATUS_ERROR_FORBIDDEN, operation_name + " " + kThisMachineOnly);
        return;
      }
      if (operation == IPP_OP_CANCEL_JOBS || operation == IPP_OP_PURGE_JOBS || operation == IPP_OP_CANCEL_CURRENT_JOB) {
        const std::lock_guard lock(FMutex);
        for (auto& [id, entry] : FJobs) {
          entry.CancelAsked = true;
        }
      }
      // These let PAPPL look for queued jobs; the gate keeps that look alone.
      if (operation == IPP_OP_RESUME_PRINTER || operation == IPP_OP_RELEASE_HELD_NEW_JOBS) {
        EnterGate(-(++gNextRequestKey));
      }
      return;
    case TOperationKind::OwnJob: {
      const int job_id = TargetJobId(request);
      if (refused_unless_owner(job_id)) {
        return;
      }
      if (operation == IPP_OP_CANCEL_JOB) {
        const std::lock_guard lock(FMutex);
        if (const auto found = FJobs.find(job_id); found != FJobs.end()) {
          found->second.CancelAsked = true;
        }
      }
      // A released job is queued, and PAPPL looks for queued jobs: as at a document's end,
      // the job keeps the gate until its print thread has ended.
      if (operation == IPP_OP_RELEASE_JOB && job_id > 0) {
        EnterGate(job_id);
      }
      return;
    }
    case TOperationKind::CancelMyJobs:
      // PAPPL takes it for Cancel-Jobs, which is for this machine only.
      ippSetOperation(request, static_cast<ipp_op_t>(kCancelMyJobsOperation));
      return;
    case TOperationKind::NewJob: {
      {
        const std::lock_guard lock(FMutex);
        if (FStopping) {
          refuse(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, kNotAccepting);
          return;
        }
      }
      tRequest.JobName = StringAttribute(request, "job-name");
      tRequest.Options = JobVariables(request);
      if (const std::string unoffered = UnofferedUnderFidelity(request); !unoffered.empty()) {
        refuse(IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, unoffered + ": " + kNotOffered);
        tRequest.Unoffered = unoffered;
        return;
      }
      if (operation != IPP_OP_PRINT_JOB) {
        return;
      }
      TEntry job;
      job.Name = tRequest.JobName;
      job.User = tRequest.User;
      job.Peer = tRequest.Peer;
      job.Options = tRequest.Options;
      std::string refused;
      tRequest.Writer = AdmitAndWait(job, refused);
      if (!tRequest.Writer) {
        refuse(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, refused);
        return;
      }
      tRequest.Raster = IsRasterFormat(StringAttribute(request, "document-format"));
      if (tRequest.Raster) {
        // PAPPL starts a raster job at once, without its queue.
        EnterGate(-(++gNextRequestKey));
      }
      return;
    }
    case TOperationKind::Document: {
      const int job_id = TargetJobId(request);
      if (refused_unless_owner(job_id)) {
        return;
      }
      TEntry job;
      {
        const std::lock_guard lock(FMutex);
        const auto found = FJobs.find(job_id);
        if (found == FJobs.end() || found->second.Stage != TStage::None) {
          // Unknown to PAPPL too, or a second document: PAPPL answers it.
          return;
        }
        if (FStopping) {
          refuse(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, kNotAccepting, job_id);
          return;
        }
        found->second.Stage = TStage::Waiting;
        job.Name = found->second.Name;
        job.User = found->second.User;
        job.Peer = found->second.Peer;
        job.Options = found->second.Options;
      }
      std::string refused;
      std::unique_ptr<TDoorJob> writer = AdmitAndWait(job, refused);
      std::unique_lock lock(FMutex);
      const auto found = FJobs.find(job_id);
      if (found == FJobs.end() || found->second.Stage != TStage::Waiting) {
        // The job ended while it waited.
        const std::string reason =
            found == FJobs.end() ? "IPP-Job " + std::to_string(job_id) + " beendet" : EndReason(found->second);
        lock.unlock();
        if (writer) {
          writer->Abort(reason);
        }
        return;
      }
      if (!writer) {
        found->second.Stage = TStage::None;
        lock.unlock();
        refuse(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, refused, job_id);
        return;
      }
      found->second.Stage = TStage::Admitted;
      found->second.Writer = std::move(writer);
      found->second.Uploading = true;
      found->second.UploadSocket = tRequest.Socket;
      tRequest.DocumentJobId = job_id;
      tRequest.Raster = IsRasterFormat(StringAttribute(request, "document-format"));
      lock.unlock();
      if (tRequest.Raster) {
        EnterGate(job_id);
      }
      return;
    }
  }
}

void TJobHandover::JobCreated(pappl_job_t* job) {
  const int job_id = papplJobGetID(job);
  // Named as PAPPL names them without authentication, from the request that creates the job.
  TEntry entry;
  entry.Id = job_id;
  entry.Name = tRequest.JobName.empty() ? "Untitled" : tRequest.JobName;
  entry.User = tRequest.User;
  entry.Peer = tRequest.Peer;
  entry.Options = std::move(tRequest.Options);
  if (tRequest.Writer) {
    entry.Writer = std::move(tRequest.Writer);
    entry.Stage = TStage::Admitted;
    entry.Uploading = true;
    entry.UploadSocket = tRequest.Socket;
    tRequest.DocumentJobId = job_id;
    tRequest.CreatedJob = true;
  }
  if (tRequest.Gate < 0) {
    Gate().Rekey(tRequest.Gate, job_id);
    tRequest.Gate = job_id;
  }
  const std::lock_guard lock(FMutex);
  FJobs.insert_or_assign(job_id, std::move(entry));
}

std::string TJobHandover::EndReason(const TEntry& entry) const {
  const std::string job = "IPP-Job " + std::to_string(entry.Id);
  if (entry.CancelAsked) {
    return job + " vom Benutzer abgebrochen";
  }
  if (FStopping) {
    return job + " beim Beenden abgebrochen";
  }
  return job + " vom Drucker abgebrochen";
}

void TJobHandover::JobCompleted(pappl_job_t* job) {
  const int job_id = papplJobGetID(job);
  // A job that ends before it printed gives the gate back once the print thread that ended it
  // has ended too, whether or not it is still ours. A client's cancel does not: the job held
  // the gate past its request's answer only because PAPPL had started its print thread, which
  // may not have run yet and still ends it; the request that holds it for its own job gives it
  // back with its answer.
  if (!tRequest.Active && Gate().HeldUndeferred(job_id)) {
    LeaveGateAtThreadEnd(job_id);
  }
  std::unique_ptr<TDoorJob> writer;
  std::unique_ptr<TRasterOut> raster;
  std::string reason;
  {
    const std::lock_guard lock(FMutex);
    const auto found = FJobs.find(job_id);
    if (found == FJobs.end()) {
      return;
    }
    TEntry& entry = found->second;
    reason = EndReason(entry);
    if (entry.Stage == TStage::Printing) {
      // A cancel announces the end while the print path still runs; only the printing
      // thread's own end, when the raster stream broke off before its end, ends it here.
      if (!entry.Raster || entry.PrintThread != std::this_thread::get_id()) {
        return;
      }
      raster = std::move(entry.Raster);
    }
    writer = std::move(entry.Writer);
    FJobs.erase(found);
  }
  FChanged.notify_all();
  std::string failure;
  if (raster) {
    raster->End(reason, failure);
  } else if (writer) {
    writer->Abort(reason);
  }
  if (raster || writer) {
    RememberEnd(job_id, failure.empty() ? reason : failure);
  }
}

void TJobHandover::Answered(ipp_t* response) {
  const auto reason_of = [this](int job_id) {
    const std::lock_guard lock(FMutex);
    const auto found = FEndReasons.find(job_id);
    return found == FEndReasons.end() ? std::string() : found->second;
  };
  MendJobGroups(response, reason_of, tRequest.Active ? tRequest.TargetJob : 0);
  MendDocumentSizes(response, FMostKOctets);
  if (!tRequest.Active) {
    return;
  }
  if (!tRequest.UriHost.empty()) {
    RewriteUriHost(response, tRequest.HostField, tRequest.UriHost);
  }
  if (!tRequest.RasterRefusal.empty()) {
    SetAnswerStatus(response, IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE, tRequest.RasterRefusal);
  }
  if (tRequest.Operation == IPP_OP_GET_PRINTER_ATTRIBUTES) {
    CountUpTimeFromOne(response);
  }
  if (tRequest.Gate != 0 && Gate().HeldUndeferred(tRequest.Gate)) {
    // A spooled job PAPPL queued or started keeps the gate for its print thread, which gives
    // it back as it ends (PrintSpooled, or the end's event for a job that never printed):
    // PAPPL marks a job processing before its print callback runs, and the print thread
    // still looks for queued jobs after it. A raster job has printed on this thread, and any
    // other request gives the gate back with its answer.
    pappl_job_t* job = tRequest.Gate > 0 && !tRequest.Raster && FPrinter != nullptr
                           ? papplPrinterFindJob(FPrinter, tRequest.Gate)
                           : nullptr;
    // A paused printer starts no print thread: the job waits for Resume-Printer, which must
    // pass the gate.
    const ipp_jstate_t state = job == nullptr ? IPP_JSTATE_ABORTED : papplJobGetState(job);
    const bool print_thread = state == IPP_JSTATE_PROCESSING ||
                              (state == IPP_JSTATE_PENDING && papplPrinterGetState(FPrinter) != IPP_PSTATE_STOPPED);
    if (!print_thread) {
      Gate().Leave(tRequest.Gate);
    }
  }
  // A Print-Job refused before PAPPL made a job of it: no byte was written.
  if (tRequest.Writer) {
    tRequest.Writer->Withdraw();
  }
  if (tRequest.DocumentJobId != 0) {
    const bool refused = ippGetStatusCode(response) >= IPP_STATUS_ERROR_BAD_REQUEST;
    const bool created_here = tRequest.CreatedJob;
    std::unique_ptr<TDoorJob> writer;
    {
      const std::lock_guard lock(FMutex);
      const auto found = FJobs.find(tRequest.DocumentJobId);
      if (found != FJobs.end()) {
        found->second.Uploading = false;
        found->second.UploadSocket = -1;
        if (refused && found->second.Stage == TStage::Admitted) {
          writer = std::move(found->second.Writer);
          found->second.Stage = TStage::None;
        }
        // PAPPL aborts a job whose document it refused in Print-Job without announcing its
        // end: it is gone for us too.
        if (refused && created_here && found->second.Stage == TStage::None) {
          FJobs.erase(found);
        }
      }
    }
    FChanged.notify_all();
    if (writer && created_here) {
      const char* message = ippGetString(ippFindAttribute(response, "status-message", IPP_TAG_TEXT), 0, nullptr);
      const std::string reason = "IPP-Job " + std::to_string(tRequest.DocumentJobId) + " nicht angenommen: " +
                                 LineText(message == nullptr ? ippErrorString(ippGetStatusCode(response)) : message);
      RememberEnd(tRequest.DocumentJobId, reason);
      writer->Abort(reason);
    } else if (writer) {
      // A Send-Document PAPPL refused leaves its job as it was, the job file free for others.
      writer->Withdraw();
    }
  }
  tRequest = {};
}

bool TJobHandover::AnswerOwnOperation(pappl_client_t* client) {
  switch (static_cast<int>(papplClientGetOperation(client))) {
    case kRefusedOperation:
      if (tRequest.CancelJobId != 0) {
        CancelJob(tRequest.CancelJobId, tRequest.Message);
      }
      papplClientRespondIPP(client, static_cast<ipp_status_t>(tRequest.Status), "%s", tRequest.Message.c_str());
      if (!tRequest.Unoffered.empty()) {
        papplClientRespondIPPUnsupported(
            client, ippFindAttribute(papplClientGetRequest(client), tRequest.Unoffered.c_str(), IPP_TAG_ZERO));
      }
      return true;
    case kCancelMyJobsOperation:
      CancelMyJobs(client);
      return true;
    default:
      return false;
  }
}

void TJobHandover::CancelJob(int job_id, const std::string& reason) {
  pappl_job_t* job = FPrinter == nullptr ? nullptr : papplPrinterFindJob(FPrinter, job_id);
  if (job == nullptr || papplJobGetState(job) >= IPP_JSTATE_CANCELED) {
    return;
  }
  RememberEnd(job_id, reason);
  papplJobSetMessage(job, "%s", reason.c_str());
  papplJobCancel(job);
}

void TJobHandover::RememberEnd(int job_id, const std::string& reason) {
  // PAPPL keeps ended jobs for a minute at least; their reasons are kept for the latest only.
  constexpr std::size_t kKept = 1000;
  const std::lock_guard lock(FMutex);
  FEndReasons.insert_or_assign(job_id, reason);
  if (FEndReasons.size() > kKept) {
    FEndReasons.erase(FEndReasons.begin());
  }
}

void TJobHandover::CancelMyJobs(pappl_client_t* client) {
  ipp_attribute_t* listed = ippFindAttribute(papplClientGetRequest(client), "job-ids", IPP_TAG_INTEGER);
  std::vector<int> mine;
  {
    const std::lock_guard lock(FMutex);
    const auto own = [&](int job_id) {
      const auto found = FJobs.find(job_id);
      return found != FJobs.end() && found->second.User == tRequest.User && found->second.Peer.IP == tRequest.Peer.IP;
    };
    if (listed != nullptr) {
      for (int i = 0; i < ippGetCount(listed); ++i) {
        const int job_id = ippGetInteger(listed, i);
        if (!own(job_id)) {
          papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "Cancel-My-Jobs: IPP-Job %d %s", job_id,
                                kOwnerOnly.c_str());
          return;
        }
        mine.push_back(job_id);
      }
    } else {
      for (const auto& [job_id, entry] : FJobs) {
        if (own(job_id)) {
          mine.push_back(job_id);
        }
      }
    }
    for (const int job_id : mine) {
      FJobs.at(job_id).CancelAsked = true;
    }
  }
  for (const int job_id : mine) {
    CancelJob(job_id, "IPP-Job " + std::to_string(job_id) + " vom Benutzer abgebrochen");
  }
  papplClientRespondIPP(client, IPP_STATUS_OK, nullptr);
}

void TJobHandover::EnterGate(int key) {
  Gate().Enter(key);
  tRequest.Gate = key;
}

void TJobHandover::BodyRead() {
  if (tRequest.Active && tRequest.DocumentJobId != 0 && tRequest.Gate == 0 && tRequest.Status == 0) {
    EnterGate(tRequest.DocumentJobId);
  }
}

std::unique_ptr<TDoorJob> TJobHandover::TakeWriter(pappl_job_t* job, std::string& refused) {
  const int job_id = papplJobGetID(job);
  const std::lock_guard lock(FMutex);
  const auto found = FJobs.find(job_id);
  if (found == FJobs.end()) {
    // Ended before it printed; its end named it already.
    return nullptr;
  }
  TEntry& entry = found->second;
  if (entry.Stage != TStage::Admitted) {
    refused =
        entry.Stage == TStage::None ? "IPP-Job " + std::to_string(job_id) + " ohne Auftragsdatei" : EndReason(entry);
    return nullptr;
  }
  entry.Stage = TStage::Printing;
  entry.PrintThread = std::this_thread::get_id();
  return std::move(entry.Writer);
}

void TJobHandover::Finished(int job_id) {
  {
    const std::lock_guard lock(FMutex);
    FJobs.erase(job_id);
  }
  FChanged.notify_all();
}

bool TJobHandover::PrintSpooled(pappl_job_t* job) {
  const int job_id = papplJobGetID(job);
  LeaveGateAtThreadEnd(job_id);
  std::string failure;
  std::unique_ptr<TDoorJob> writer = TakeWriter(job, failure);
  if (!writer) {
    if (!failure.empty()) {
      RememberEnd(papplJobGetID(job), failure);
      papplJobSetMessage(job, "%s", failure.c_str());
    }
    return false;
  }
  std::FILE* file = std::fopen(papplJobGetFilename(job), "rb");
  if (file == nullptr) {
    failure = std::string("IPP-Job ") + std::to_string(job_id) + ": Spooldatei nicht lesbar: " + SystemErrorText(errno);
    writer->Abort(failure);
  } else {
    bool written = true;
    try {
      std::vector<char> buffer(kCopyBlock);
      std::size_t count = 0;
      while (!papplJobIsCanceled(job) && (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        writer->Write(std::string_view(buffer.data(), count));
      }
    } catch (const EInOutError& error) {
      // Named by the job path, which ends the job as failed.
      failure = error.what();
      written = false;
    }
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (papplJobIsCanceled(job)) {
      // Cut as a raw job its sender broke off: no converter on the part that arrived.
      TEntry entry;
      {
        const std::lock_guard lock(FMutex);
        const auto found = FJobs.find(job_id);
        entry.Id = job_id;
        entry.CancelAsked = found == FJobs.end() || found->second.CancelAsked;
      }
      failure = EndReason(entry);
      writer->Abort(failure);
    } else if (read_failed && written) {
      failure = std::string("IPP-Job ") + std::to_string(job_id) + ": Spooldatei nicht vollständig gelesen";
      writer->Abort(failure);
    } else if (writer->End() == TJobEnd::Failed && failure.empty()) {
      failure = "Auftragsdatei nicht vollständig geschrieben";
    }
  }
  Finished(job_id);
  if (!failure.empty()) {
    RememberEnd(job_id, failure);
    papplJobSetMessage(job, "%s", failure.c_str());
    return false;
  }
  return true;
}

bool TJobHandover::StartRaster(pappl_job_t* job) {
  std::string failure;
  std::unique_ptr<TDoorJob> writer = TakeWriter(job, failure);
  if (!writer) {
    if (!failure.empty()) {
      RememberEnd(papplJobGetID(job), failure);
      papplJobSetMessage(job, "%s", failure.c_str());
    }
    return false;
  }
  auto raster = std::make_unique<TRasterOut>(std::move(writer));
  // PAPPL has read the first page's header, and checks it only after this: a page it would
  // call bad, or one outside what is offered, ends the job here, with the reason.
  const std::string refusal = RasterRefusal(job, LastRasterHeaderRead(), nullptr);
  if (refusal.empty()) {
    papplJobSetData(job, raster.get());
  } else {
    raster->Refuse(refusal);
  }
  const std::lock_guard lock(FMutex);
  // Only the printing thread's own end takes a printing job's entry away.
  FJobs.at(papplJobGetID(job)).Raster = std::move(raster);
  return refusal.empty();
}

std::string TJobHandover::RasterRefusal(pappl_job_t* job, const cups_page_header2_t* page,
                                        const cups_page_header2_t* options) {
  std::string refusal = page == nullptr ? "Rasterseite ohne Kopf" : UnofferedRaster(*page);
  // PAPPL drops the lines of a page longer than the job's media; for an 8-bit page it takes the
  // client's header as the options', so only a 1-bit page can be longer. Lines in the media's
  // bottom margin may go (rounding alone makes A4 a line longer here than in Ghostscript), and
  // are put back white.
  if (refusal.empty() && options != nullptr &&
      page->cupsHeight > options->cupsHeight + options->cupsInteger[CUPS_RASTER_PWG_ImageBoxBottom]) {
    refusal = "Rasterseite länger als das Papier des Auftrags";
  }
  if (refusal.empty()) {
    return refusal;
  }
  refusal = "IPP-Job " + std::to_string(papplJobGetID(job)) + " nicht angenommen: " + refusal;
  papplJobSetMessage(job, "%s", refusal.c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
  tRequest.RasterRefusal = refusal;
  return refusal;
}

bool TJobHandover::StartRasterPage(pappl_job_t* job, const cups_page_header2_t& options) {
  auto* raster = static_cast<TRasterOut*>(papplJobGetData(job));
  if (raster == nullptr) {
    return false;
  }
  // PAPPL read the page's header on this thread just now.
  const cups_page_header2_t* page = LastRasterHeaderRead();
  const std::string refusal = RasterRefusal(job, page, &options);
  return raster->Page(page == nullptr ? options : *page, refusal);
}

bool TJobHandover::WriteRasterLine(pappl_job_t* job, const unsigned char* line) {
  auto* raster = static_cast<TRasterOut*>(papplJobGetData(job));
  return raster != nullptr && raster->Line(line);
}

bool TJobHandover::EndRasterPage(pappl_job_t* job) {
  auto* raster = static_cast<TRasterOut*>(papplJobGetData(job));
  return raster != nullptr && raster->EndPage();
}

bool TJobHandover::EndRaster(pappl_job_t* job) {
  const int job_id = papplJobGetID(job);
  papplJobSetData(job, nullptr);
  const bool canceled = papplJobIsCanceled(job);
  std::unique_ptr<TRasterOut> raster;
  std::string reason;
  {
    const std::lock_guard lock(FMutex);
    const auto found = FJobs.find(job_id);
    if (found == FJobs.end() || !found->second.Raster) {
      return false;
    }
    raster = std::move(found->second.Raster);
    reason = canceled ? EndReason(found->second) : std::string();
  }
  std::string failure;
  const bool whole = raster->End(reason, failure);
  Finished(job_id);
  if (!whole) {
    RememberEnd(job_id, failure);
    papplJobSetMessage(job, "%s", failure.c_str());
  }
  return whole;
}

void TJobHandover::Stop(std::chrono::steady_clock::time_point deadline) {
  std::set<std::shared_ptr<TAdmission>> admissions;
  {
    const std::lock_guard lock(FMutex);
    FStopping = true;
    admissions = FAdmissions;
  }
  Gate().SetStopping(true);
  // Requests waiting for their job file were not taken yet: they are refused.
  for (const auto& admission : admissions) {
    const std::lock_guard lock(admission->Mutex);
    admission->Stopped = true;
    admission->Decided.notify_all();
  }
  if (FPrinter != nullptr) {
    papplPrinterDisable(FPrinter);
  }
  const auto now = std::chrono::steady_clock::now();
  const auto uploads_end = now + (deadline - now) / 2;
  const auto in_flight = [this](bool uploads_only) {
    for (const auto& [job_id, entry] : FJobs) {
      if (entry.Uploading || (!uploads_only && (entry.Stage == TStage::Admitted || entry.Stage == TStage::Printing ||
                                                entry.Stage == TStage::Waiting))) {
        return true;
      }
    }
    return false;
  };
  std::vector<int> cut;
  {
    std::unique_lock lock(FMutex);
    // Documents still arriving get until halfway; then they are cut and their jobs cancelled.
    FChanged.wait_until(lock, uploads_end, [&] { return !in_flight(true); });
    for (const auto& [job_id, entry] : FJobs) {
      if (entry.Uploading) {
        cut.push_back(job_id);
      }
    }
  }
  for (const int job_id : cut) {
    CancelJob(job_id, "IPP-Job " + std::to_string(job_id) + " beim Beenden abgebrochen: Dokument nicht vollständig");
  }
  {
    const std::lock_guard lock(FMutex);
    for (const auto& [job_id, entry] : FJobs) {
      if (entry.Uploading && entry.UploadSocket >= 0) {
        shutdown(entry.UploadSocket, SHUT_RD);
      }
    }
  }
  // Jobs without a document, and jobs held (by their client or by Hold-New-Jobs), will not
  // print by themselves: they end now.
  std::vector<std::pair<int, std::string>> idle;
  std::vector<int> parked;
  {
    const std::lock_guard lock(FMutex);
    for (const auto& [job_id, entry] : FJobs) {
      if (entry.Stage == TStage::None) {
        idle.emplace_back(job_id, LineText(entry.Name) + " (" + LineText(entry.User) + ")");
      } else if (entry.Stage == TStage::Admitted && !entry.Uploading) {
        parked.push_back(job_id);
      }
    }
  }
  // Their job file was never touched: a line names them.
  for (const auto& [job_id, name] : idle) {
    const std::string reason = "IPP-Job " + std::to_string(job_id) + " " + name + " beim Beenden nicht gedruckt";
    FStatus({"Abbruch  :" + reason});
    CancelJob(job_id, reason);
  }
  for (const int job_id : parked) {
    pappl_job_t* job = papplPrinterFindJob(FPrinter, job_id);
    if (job != nullptr && papplJobGetState(job) == IPP_JSTATE_HELD) {
      // The cancel ends its writer, which names it.
      CancelJob(job_id, "IPP-Job " + std::to_string(job_id) + " beim Beenden nicht gedruckt");
    }
  }
  // The rest, whose document is in, goes to the job path.
  std::vector<int> late;
  {
    std::unique_lock lock(FMutex);
    FChanged.wait_until(lock, deadline, [&] { return !in_flight(false); });
    for (const auto& [job_id, entry] : FJobs) {
      if (entry.Stage != TStage::None) {
        late.push_back(job_id);
      }
    }
  }
  for (const int job_id : late) {
    CancelJob(job_id, "IPP-Job " + std::to_string(job_id) + " beim Beenden abgebrochen");
  }
}

}  // namespace vantrel
