// The IPP Everywhere printer beside the raw port: one PAPPL printer whose jobs take the raw
// jobs' way through the door. Only this folder includes PAPPL.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/job_door.h"
#include "core/settings.h"

namespace vantrel {

struct TIppPrinterOptions {
  std::string Address;  // as the raw port's /I:
  int Port = 0;
  // PAPPL's spool folder is made below it and removed at Stop; one left behind by a process
  // that was killed is removed at the next start.
  std::string SpoolParent = "/tmp";
  // PAPPL's own log, everything: a file name or "-" for standard error; empty: fatal errors only, on standard error.
  std::string LogFile;
};

class TIppPrinter {
 public:
  // Status blocks go to status, from any thread.
  TIppPrinter(TJobDoor& door, std::function<void(std::vector<std::string>)> status);
  ~TIppPrinter();
  TIppPrinter(const TIppPrinter&) = delete;
  TIppPrinter& operator=(const TIppPrinter&) = delete;

  // Listens and serves. Raises std::system_error with the system's error number when the
  // address and port cannot be bound (its status block is out then), EInOutError when the
  // printer cannot be set up.
  void Start(const TIppPrinterOptions& options);
  // Takes no new job; hands every job it took to the door or ends it with its reason; ends
  // PAPPL and waits for its threads. Bounded: about 15 seconds at most.
  void Stop();
  bool Active() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Starts the printer when the start options name an IPP port (/E:), on the address the raw
// port listens on after its apply; it stays there whatever later applies do. Raises as Start.
void StartIppPrinter(TIppPrinter& printer, const TSettings& settings);

// The same text for the same host and port, without storing anything: "urn:uuid:...".
std::string PrinterUUID(const std::string& host, int port);

}  // namespace vantrel
