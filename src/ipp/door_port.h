// What the IPP printer needs from the job path: admission of a job for its job file, then its
// bytes. The front end connects it to the core's job door.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TDoorJob {
  std::string PeerIP;  // names the job file, as for a raw job
  int PeerPort = 0;    // 0 when unknown
  int DoorPort = 0;    // the IPP port
  std::vector<std::string> ConnectLines;  // added to the Connect block
};

enum class TDoorEnd {
  Queued,  // the job file was written whole and its converter queued
  Empty,   // no byte arrived: nothing was touched
  Failed,  // the job file could not be written whole
};

// Used from one thread at a time.
class TDoorWriter {
 public:
  virtual ~TDoorWriter() = default;
  // Raises EInOutError when the job file failed.
  virtual void Write(std::string_view bytes) = 0;
  virtual TDoorEnd End() = 0;
};

class TDoorPort {
 public:
  virtual ~TDoorPort() = default;
  // Never waits: admitted or refused is called exactly once, at once on the caller's thread
  // or later on another, when the job may write or will never be allowed to.
  virtual void Admit(TDoorJob job, std::function<void(std::unique_ptr<TDoorWriter>)> admitted,
                     std::function<void()> refused) = 0;
};

}  // namespace vantrel
