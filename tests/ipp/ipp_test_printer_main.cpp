// The IPP printer with a door of its own, for the tests that drive it with ipptool and CUPS.
// Each job is written to DIR/I<peer>P<port>.PS; every door event is a line on standard output.
// A job whose Connect line names "wait" is admitted only once a later job has ended, as a
// same-file wait would keep it, so a test sees whether that later job passes it.
//
//   ipp_test_printer DIR PORT [PAPPL-LOG]
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "ipp/ipp_printer.h"

namespace {

using namespace vantrel;

std::mutex gOutputMutex;

// The lock keeps lines said by different threads whole; std::endl flushes, so a test reading a
// pipe gets each one at once.
void Say(const std::string& line) {
  const std::lock_guard lock(gOutputMutex);
  std::cout << line << std::endl;
}

class TFileWriter : public TDoorJob {
 public:
  TFileWriter(std::string name, std::function<void()> ended) : FName(std::move(name)), FEnded(std::move(ended)) {}

  void Write(std::string_view bytes) override {
    // Opened on the first write, so a job that never writes leaves no file and End reports it as
    // empty.
    if (!FFile.is_open()) {
      FFile.open(FName, std::ios::binary | std::ios::trunc);
    }
    FFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FBytes += bytes.size();
    if (!FFile) {
      throw EInOutError(FName);
    }
  }

  TJobEnd End() override {
    TJobEnd end = TJobEnd::Empty;
    if (FFile.is_open()) {
      // Closing flushes the last buffered bytes and may fail, so the stream's state is read only
      // afterwards.
      FFile.close();
      end = FFile ? TJobEnd::Whole : TJobEnd::Failed;
    }
    Say("end " + FName + " " + std::to_string(FBytes) + " " +
        (end == TJobEnd::Whole   ? "whole"
         : end == TJobEnd::Empty ? "empty"
                                 : "failed"));
    // Follows the end line, so that line comes before the admitted lines of the jobs released
    // here.
    FEnded();
    return end;
  }

  void Abort(const std::string& reason) override {
    if (FFile.is_open()) {
      FFile.close();
    }
    Say("end " + FName + " " + std::to_string(FBytes) + " aborted: " + reason);
    FEnded();
  }

  void Withdraw() override {
    Say("end " + FName + " withdrawn");
    FEnded();
  }

 private:
  std::string FName;
  std::function<void()> FEnded;
  std::ofstream FFile;
  std::size_t FBytes = 0;
};

class TTestDoor : public TJobDoor {
 public:
  explicit TTestDoor(std::string directory) : FDirectory(std::move(directory)) {}

  void Admit(TDoorClient job, TDoorAdmission admission) override {
    auto admitted = admission.Admitted;
    std::string connect = job.PeerIP + " " + std::to_string(job.PeerPort) + " " + std::to_string(job.LocalPort);
    for (const std::string& line : job.ConnectLines) {
      connect += " | " + line;
    }
    Say("admit " + connect);
    const std::string name = FDirectory + "/I" + job.PeerIP + "P" + std::to_string(job.LocalPort) + ".PS";
    auto make_writer = [this, name] { return std::make_unique<TFileWriter>(name, [this] { Ended(); }); };
    const bool waits = connect.find("wait") != std::string::npos;
    if (!waits) {
      admitted(make_writer());
      return;
    }
    // Ended needs this lock too, so a job's admitted line cannot come before its waiting line.
    const std::lock_guard lock(FMutex);
    Say("waiting " + connect);
    FWaiting.push_back([admitted, make_writer, connect] {
      Say("admitted " + connect);
      admitted(make_writer());
    });
  }

 private:
  // Empties the list under the lock but admits outside it: a job that ended during its admission
  // would come back here and lock the same mutex again.
  void Ended() {
    std::vector<std::function<void()>> waiting;
    {
      const std::lock_guard lock(FMutex);
      waiting.swap(FWaiting);
    }
    for (auto& admit : waiting) {
      admit();
    }
  }

  std::string FDirectory;
  std::mutex FMutex;
  std::vector<std::function<void()>> FWaiting;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR PORT [PAPPL-LOG]\n", argv[0]);
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so it is set before the printer starts; otherwise a signal
  // could end the process instead of reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  TTestDoor door(argv[1]);
  TIppPrinter printer(door, [](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      Say("status " + line);
    }
  });
  TIppPrinterOptions options;
  options.Address = "127.0.0.1";
  options.Port = std::stoi(argv[2]);
  options.SpoolParent = argv[1];
  if (argc > 3) {
    options.LogFile = argv[3];
  }
  try {
    printer.Start(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  Say("ready");
  int received = 0;
  sigwait(&signals, &received);
  printer.Stop();
  Say("stopped");
  return 0;
}
