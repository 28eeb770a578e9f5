// How IPP jobs reach the job path, and who holds a job's writer when.
//
// A job waits for its job file as a raw connection does, before its document is read: the
// request that brings a document (Print-Job, Send-Document) is held on its client's thread,
// before PAPPL acts on it, until the door admits the job. So PAPPL only ever queues jobs whose
// writer is ready, its one print thread never waits (another job may hold the file it would
// wait for, queued behind it), and no job is held behind PAPPL's back. A job held by its
// client or by Hold-New-Jobs keeps its job file until it prints or ends, as an open job
// would.
//
// The writer of a job is, in turn:
//  - the requesting thread's, from its admission until PAPPL announces the job on that thread
//    (a refused request gives it back when its answer goes out);
//  - the job's entry's (stage Admitted), until the print path takes it;
//  - the print path's (stage Printing): PAPPL's job thread for a spooled document, the
//    client's thread for raster, which streams; it ends the writer itself;
//  - ended (stage Ended).
// It moves between them only under FMutex. A job that ends before its print path took the
// writer (cancelled, aborted) has it aborted by the end's event.
#pragma once

#include <cups/raster.h>
#include <pappl/pappl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/job_door.h"
#include "ipp/client_requests.h"

namespace vantrel {

class TJobHandover : public TRequestHooks {
 public:
  // Operation codes Screen gives the requests it answers itself (IPP's vendor range).
  static constexpr int kRefusedOperation = 0x7A01;
  static constexpr int kCancelMyJobsOperation = 0x7A02;

  TJobHandover(TJobDoor& door, int local_port, std::function<void(std::vector<std::string>)> status);
  ~TJobHandover() override;
  TJobHandover(const TJobHandover&) = delete;
  TJobHandover& operator=(const TJobHandover&) = delete;

  // The spool directory bounds the size of the documents taken.
  void SetPrinter(pappl_printer_t* printer, const std::string& spool_directory);

  // On a client's thread (TRequestHooks).
  void Screen(http_t* http, ipp_t* request) override;
  void Answered(ipp_t* response) override;
  void BodyRead() override;
  // PAPPL's operation callback: answers the requests Screen marked as ours.
  bool AnswerOwnOperation(pappl_client_t* client);

  // PAPPL's events, with PAPPL's locks held: nothing here calls into PAPPL.
  // On the thread of the request that created the job.
  void JobCreated(pappl_job_t* job);
  void JobCompleted(pappl_job_t* job);

  // The print path, on the thread that prints the job.
  bool PrintSpooled(pappl_job_t* job);
  bool StartRaster(pappl_job_t* job);
  // options: the page header PAPPL made from the job's options. A page outside what the
  // printer advertises is refused before it is written, the job aborted with the reason.
  bool StartRasterPage(pappl_job_t* job, const cups_page_header2_t& options);
  bool WriteRasterLine(pappl_job_t* job, const unsigned char* line);
  bool EndRasterPage(pappl_job_t* job);
  bool EndRaster(pappl_job_t* job);

  // The printer stops: no new job is taken (PAPPL answers that it accepts none), requests
  // waiting for their job file are refused, documents still arriving get until halfway to the
  // deadline, and every accepted job is handed to the job path or ends cancelled with its reason
  // in job-state-message and the log, by the deadline.
  void Stop(std::chrono::steady_clock::time_point deadline);

 private:
  enum class TStage { None, Waiting, Admitted, Printing, Ended };
  class TAdmission;
  class TRasterOut;

  struct TEntry {
    int Id = 0;
    std::string Name;
    std::string User;
    TClientPeer Peer;
    std::vector<std::string> Options;  // for its converter (job_options.h)
    TStage Stage = TStage::None;
    std::unique_ptr<TDoorJob> Writer;    // stage Admitted only
    std::unique_ptr<TRasterOut> Raster;  // stage Printing of a raster job, used by PrintThread only
    std::thread::id PrintThread;
    bool CancelAsked = false;  // a cancel for it passed Screen
    bool Uploading = false;    // its document is arriving
    int UploadSocket = -1;     // the connection it arrives on, while Uploading
  };

  // Waits on the calling thread until the door admits the job; none when it was refused or the
  // printer stops meanwhile, with the reason.
  std::unique_ptr<TDoorJob> AdmitAndWait(const TEntry& job, std::string& refused);
  // The print path takes the job's parked writer. None when the job ended meanwhile (named
  // already), or, with the reason set, when it has none.
  std::unique_ptr<TDoorJob> TakeWriter(pappl_job_t* job, std::string& refused);
  void Finished(int job_id);
  // Why a job ended before it printed, for the log and job-state-message.
  std::string EndReason(const TEntry& entry) const;
  // PAPPL 1.3 starts a queued job on a new thread that marks it as printing only once it runs,
  // and a look for queued jobs meanwhile (another job's document coming in, or the end of the
  // job before) starts the same job again: both threads print it and end it (seen: jobs
  // aborted though written, a job listed twice among the completed and the heap corrupted).
  // So one job at a time goes from its document's end (raster, which PAPPL starts itself:
  // from its request) until its print thread has ended. Waits for the gate and takes it for
  // the key, a job's number or a request's own key until PAPPL made its job.
  void EnterGate(int key);
  // Why the client's raster page is refused (outside what is offered, or, given the options'
  // header, longer than the job's media), with the job's message and reasons set and the
  // request's answer marked; empty when it is taken.
  std::string RasterRefusal(pappl_job_t* job, const cups_page_header2_t* page, const cups_page_header2_t* options);
  void CancelMyJobs(pappl_client_t* client);
  // Keeps why a job ended, for the answers that name it.
  void RememberEnd(int job_id, const std::string& reason);
  // Cancels the job with the reason as its job-state-message; no lock held.
  void CancelJob(int job_id, const std::string& reason);

  TJobDoor& FDoor;
  const int FLocalPort;
  std::function<void(std::vector<std::string>)> FStatus;
  pappl_printer_t* FPrinter = nullptr;
  int FMostKOctets = 0;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;  // a stage, an upload or the stop changed
  std::map<int, TEntry> FJobs;
  std::set<std::shared_ptr<TAdmission>> FAdmissions;  // waiting
  std::map<int, std::string> FEndReasons;             // of the latest jobs that did not complete
  bool FStopping = false;
};

// "IPP-Job  :NAME (USER)", with what a client sent made fit for one status line.
std::string IppJobLine(const std::string& name, const std::string& user);

}  // namespace vantrel
