// A second way in for jobs besides the raw port: a front door of another protocol hands over
// its client and the job's bytes, and the job takes the same path as a raw connection's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Who sends a door job and where it came in.
struct TDoorClient {
  // Dotted decimal; names the job file as a raw sender's address does.
  std::string PeerIP;
  // Shown in the Connect block; 0 when the door does not know it.
  int PeerPort = 0;
  // The door's own port; names the job file as a raw job's local port does.
  int LocalPort = 0;
  // Added to the Connect block after the peer's lines, each a whole status line
  // ("Job-Name :..."), fields padded to 9 characters before ':' as the others.
  std::vector<std::string> ConnectLines;
  // What the job's client asked for, for its converter: NAME=value entries whose names begin
  // with kJobVariablePrefix (converter_launch.h), values checked by the door.
  std::vector<std::string> ConverterEnvironment;
};

// How a job ended, so the door can tell its client the truth.
enum class TJobEnd {
  // Every byte is in the job file and it is closed; its converter is queued when the Run
  // setting names one.
  Whole,
  // No byte came: the previous job file and its PDF are untouched, no converter runs.
  Empty,
  // Not whole: the job file failed (the partial file is removed), or the job was cut by
  // deactivation. No converter runs.
  Failed,
};

// One admitted job. Use it from one thread at a time; it may be used and destroyed on any.
class TDoorJob {
 public:
  // A job dropped without End is cut as a raw connection reset by its sender: named in the
  // status log, no converter.
  virtual ~TDoorJob() = default;
  // Raises EInOutError, with the program's text, once the job has failed or was cut;
  // End then gives Failed.
  virtual void Write(std::string_view bytes) = 0;
  // Ends the job as a raw connection closed by its sender; call it once.
  virtual TJobEnd End() = 0;
  // Ends the job without a converter for a reason of the door's (the program's own text,
  // e.g. "IPP-Job 7 vom Benutzer abgebrochen"): what came stays in the job file and is named
  // as a cut job is; a job without a byte leaves the job file and its PDF alone and is named
  // in an `Abbruch  :` line. Call it once, instead of End.
  virtual void Abort(const std::string& reason) = 0;
  // Gives the job file back unused and says nothing: for a job whose request was refused
  // before it could send a byte. A job that has written is aborted instead. Call it once,
  // instead of End.
  virtual void Withdraw() = 0;
};

// Exactly one of the two is called, once.
struct TDoorAdmission {
  // The job may write now. Runs at once on the admitting thread when the job file is free,
  // else later on a core thread, which it must not hold up.
  std::function<void(std::unique_ptr<TDoorJob> job)> Admitted;
  // The job is not taken: the server is not active, or it was deactivated while the job
  // waited. The reason is the program's own text.
  std::function<void(const std::string& reason)> Refused;
};

class TJobDoor {
 public:
  virtual ~TJobDoor() = default;
  // Never blocks. A job waits while an earlier job holds its job file (open, or its
  // converter queued or running) without holding up jobs for other files. Callbacks may run
  // before Admit returns: the caller holds no lock they need.
  virtual void Admit(TDoorClient client, TDoorAdmission admission) = 0;
};

}  // namespace vantrel
