// A converter asked to end (the time limit's SIGTERM, or Ctrl-C) passes the request on to the
// tool it waits for and takes its scratch files and the tool's directory along, so that none
// of them outlives it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vantrel {

// Installs the handlers for SIGTERM, SIGINT and SIGHUP; call once, first.
void PassOnEndSignals();

// The files removed when a signal ends the converter; at most a few at a time.
void RegisterScratch(const std::string& path);
void UnregisterScratch(const std::string& path);

// Blocks the end signals while a tool is started and noted, so that none falls between.
class TToolStart {
 public:
  TToolStart();
  ~TToolStart();
  TToolStart(const TToolStart&) = delete;
  TToolStart& operator=(const TToolStart&) = delete;
};

// The tool that receives the end signals; 0 for none. The handler waits for it to end before
// it clears the tool's directory.
void SetRunningTool(pid_t pid);

// A directory of the tool's own, emptied and removed when a signal ends the converter; empty
// for none. It holds files only.
void SetToolDirectory(const std::string& path);

}  // namespace vantrel
