// The job path.
#include "core/job_path.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/converter_launch.h"
#include "core/errors.h"
#include "core/system_error_text.h"

namespace vantrel {

// Takes a job from its turn at the job file to its end. NewJob fixes the file name, Admit queues
// the start under that name, the first Begin or Data opens the file, and End closes it. The name
// stays claimed until End releases it or, for a whole job with a converter, until the converter
// queue calls back through Release. A text in Failure marks a job as not whole: further data is
// refused and no converter is planned for it.
TJobPath::TJobPath(WindowPort& window, TSettings& settings, TProcessLauncher& launcher)
    : FWindow(window),
      FSettings(settings),
      FEmptyJobs(window),
      FConverters(window, settings, launcher,
                  {.Release = [this](const std::string& job_file_name) { FJobFiles.Release(job_file_name); },
                   .Left = [this] { ConverterLeftQueue(); }}) {}

std::unique_ptr<TJob> TJobPath::NewJob(TJobSender sender) const {
  auto job = std::make_unique<TJob>();
  job->JobFileName = JobFileName(FSettings.Read(TSetting::TempDirectory), sender.PeerIP, sender.LocalPort);
  job->CrLfLineEnds = FSettings.Options().CrLfLineEnds;
  // Moved last, because the name above is built from the sender's address and port.
  job->Sender = std::move(sender);
  return job;
}

// The start may run inside this call, before it returns. Only a job that has to wait gets past the
// first test.
void TJobPath::Admit(const TJob& job, TJobFileQueue::TStart start) {
  if (FJobFiles.Admit(job.JobFileName, std::move(start))) {
    return;
  }
  // Waiting for an open job needs no line: that job's lines show it.
  const std::string waits = "Wartet   :" + job.Sender.PeerIP + " wartet auf " + job.JobFileName + ", ";
  switch (FConverters.Holds(job.JobFileName)) {
    case TConverterQueue::THold::Running:
      FWindow.AddStatusLines({waits + "bis dessen Konverter endet"});
      break;
    case TConverterQueue::THold::Waiting:
      FWindow.AddStatusLines({waits + "bis dessen Konverter gestartet und beendet ist"});
      break;
    case TConverterQueue::THold::None:
      break;
  }
}

// Begin runs for each piece, so data after a failure raises again and never reaches the closed
// file.
void TJobPath::Data(TJob& job, std::string_view bytes, TLineEnd end) {
  Begin(job);
  const bool rewritten = end == TLineEnd::LineFeed && job.CrLfLineEnds;
  // Taken before the write, and counting buffered bytes: with 1000 bytes in the file and 24 in the
  // buffer, this piece begins at 1024.
  const std::uint64_t at = job.File.Size();
  try {
    if (rewritten) {
      job.File.WriteLines(bytes);
    } else {
      job.File.Write(bytes);
    }
  } catch (const EInOutError& error) {
    Fail(job, job.JobFileName + " nicht vollständig geschrieben: " + error.what());
    throw;
  }
  // Every byte: the window joins the pieces of a long line again. Bytes the file holds as
  // they came need no second copy for the window.
  if (!rewritten && !job.File.Buffered()) {
    // Nothing is buffered after, say, a run of 131072 bytes (a quarter of the buffer) that met an
    // empty buffer and went straight to the file. Smaller runs usually stay in the buffer, where
    // the window could not read them through the descriptor.
    FWindow.AddDataLinesInFile(bytes, job.File.Descriptor(), at);
  } else {
    FWindow.AddDataLines(bytes);
  }
}

void TJobPath::Begin(TJob& job) {
  if (!job.Failure.empty()) {
    throw EInOutError(job.Failure);
  }
  if (job.Started) {
    return;
  }
  // Set before anything can fail: End must take the full way even after a failed open, or the
  // receiving count raised below would never come down.
  job.Started = true;
  // The sender's empty connections before this job are named before it.
  FEmptyJobs.Flush(job.JobFileName);
  std::vector<std::string> connect{
      "=======================Connect=======================", "Peer IP  :" + job.Sender.PeerIP,
      "Peer Port:" + std::to_string(job.Sender.PeerPort)};
  connect.insert(connect.end(), job.Sender.ConnectLines.begin(), job.Sender.ConnectLines.end());
  FWindow.AddStatusLines(std::move(connect));
  {
    const std::lock_guard lock(FJobMutex);
    ++FReceivingJobs;
    FWindow.SetStateIcon(TStateIcon::Receiving);
  }
  FWindow.ClearData();
  // An earlier job's converter that has not started would read this job's bytes.
  FConverters.Withdraw(job.JobFileName);
  try {
    job.File.Open(job.JobFileName);
  } catch (const EInOutError& error) {
    // Set here rather than through Fail, which would delete whatever lies at the name; a file that
    // was refused stays as it was.
    job.Failure = job.JobFileName + " nicht geöffnet: " + error.what();
    FWindow.AddStatusLines({"Fehler   :" + job.Failure});
    throw;
  }
  FWindow.AddStatusLines({"===================Output opened=====================", "File     :" + job.JobFileName});
  SetBusy(true);
  // Only now, so that End lowers the busy count just for jobs that raised it; a job whose open
  // failed did not.
  job.Busy = true;
}

void TJobPath::Fail(TJob& job, const std::string& reason) {
  if (!job.Failure.empty()) {
    return;
  }
  job.Failure = reason;
  // What is left of a job that cannot be written whole would fill the disk and mislead the
  // next reader; the previous PDF stays.
  job.File.Abandon();
  std::string removed = ", Teildatei gelöscht";
  // A file that is already gone counts as deleted.
  if (::unlink(job.JobFileName.c_str()) != 0 && errno != ENOENT) {
    removed = ", Teildatei nicht gelöscht: " + SystemErrorText(errno);
  }
  FWindow.AddStatusLines({"Fehler   :" + reason + removed});
}

// Call it once for an admitted job: each way through either releases the job file or hands it to
// the converter queue. A job without a byte raised no count and opened no file, so it only gives
// up its turn.
TJobEnd TJobPath::End(TJob& job, TJobEnding ending, const std::string& reason) {
  if (!job.Started) {
    if (ending == TJobEnding::Aborted) {
      FWindow.AddStatusLines({"Abbruch  :" + reason + ", " + job.JobFileName + " und sein PDF bleiben unverändert"});
    } else if (ending != TJobEnding::Withdrawn) {
      FEmptyJobs.Note(job.JobFileName, job.Sender.PeerIP);
    }
    FJobFiles.Release(job.JobFileName);
    return ending == TJobEnding::Aborted ? TJobEnd::Failed : TJobEnd::Empty;
  }
  FWindow.AddStatusLines({"--------------------DisConnect-----------------------"});
  if (job.File.IsOpen()) {
    try {
      job.File.Close();
    } catch (const EInOutError& error) {
      Fail(job, job.JobFileName + " nicht vollständig geschrieben: " + error.what());
    }
  }
  if (job.Failure.empty() && ending != TJobEnding::Closed) {
    // Whatever came is kept, but a converter on a cut file would replace the last good PDF
    // with a wrong one.
    std::string why = " vom Server beendet";
    if (ending == TJobEnding::BySender) {
      why = " vom Sender abgebrochen";
    } else if (ending == TJobEnding::Aborted || ending == TJobEnding::Withdrawn) {
      why = ": " + (reason.empty() ? std::string("abgebrochen") : reason);
    }
    // Written directly, not through Fail, because Fail would remove the file that is to be kept.
    job.Failure = job.JobFileName + why + ", kein Konverter; die Datei behält, was ankam";
    FWindow.AddStatusLines({"Fehler   :" + job.Failure});
  }
  const bool whole = job.Failure.empty();
  std::optional<TConverterJob> converter;
  // The setting is read at the job's end, so a converter set while the job was coming in already
  // applies to it.
  if (const std::string program = FSettings.Read(TSetting::Converter); whole && !program.empty()) {
    converter =
        TConverterJob{job.JobFileName, PlanLaunchPosix(program, job.JobFileName, job.Sender.ConverterEnvironment)};
  }
  {
    const std::lock_guard lock(FJobMutex);
    --FReceivingJobs;
    if (converter) {
      // Counted before Enqueue below, since the converter may leave the queue at once and
      // ConverterLeftQueue then lowers the count. Both counts change under one lock, so the icon
      // does not fall to idle in between.
      ++FWaitingConverters;
      FWindow.SetStateIcon(TStateIcon::ConverterStarting);
    } else {
      FWindow.SetStateIcon(RestingIcon());
    }
  }
  if (job.Busy) {
    // Outside the block above: SetBusy takes FJobMutex itself, and locking it twice on one thread
    // is not allowed.
    SetBusy(false);
  }
  if (converter) {
    FConverters.Enqueue(std::move(*converter));
  } else {
    FJobFiles.Release(job.JobFileName);
  }
  return whole ? TJobEnd::Whole : TJobEnd::Failed;
}

// Only the first open and the last close reach the window: with two jobs the count goes 0, 1, 2,
// 1, 0, and the address lock changes at the first and the last step.
void TJobPath::SetBusy(bool busy) {
  const std::lock_guard lock(FJobMutex);
  if (busy ? FOpenJobs++ == 0 : --FOpenJobs == 0) {
    FBusy = busy;
    FWindow.SetAddressLock(busy);
  }
}

// The caller holds FJobMutex.
TStateIcon TJobPath::RestingIcon() const {
  if (FReceivingJobs > 0) {
    return TStateIcon::Receiving;
  }
  return FWaitingConverters > 0 ? TStateIcon::ConverterStarting : TStateIcon::Idle;
}

void TJobPath::ConverterLeftQueue() {
  const std::lock_guard lock(FJobMutex);
  --FWaitingConverters;
  FWindow.SetStateIcon(RestingIcon());
}

}  // namespace vantrel
