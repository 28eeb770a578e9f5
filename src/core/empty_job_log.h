// Connections that end without a byte: health checks and port monitors do this every few
// seconds, so each sender gets one line a minute, its repeats summed.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/window_port.h"

namespace vantrel {

class TEmptyJobLog {
 public:
  explicit TEmptyJobLog(WindowPort& window) : FWindow(window) {}

  // A connection from the peer, whose job file this is, ended without a byte.
  void Note(const std::string& job_file_name, const std::string& peer);
  // The repeats not yet named for this job file's sender, or for every sender.
  void Flush(const std::string& job_file_name);
  void FlushAll();

  static constexpr std::chrono::minutes SumSpan{1};

 private:
  struct TSender {
    std::string Peer;
    std::chrono::steady_clock::time_point Since;  // its last line
    int Repeats = 0;                              // empty connections since, not yet named
  };

  // Under the lock, so the lines keep the order of the notes.
  void NameRepeats(const TSender& sender);

  WindowPort& FWindow;
  std::mutex FMutex;
  std::map<std::string, TSender> FSenders;
};

}  // namespace vantrel
