// The print job server: the address apply with its rollback, the busy lock, one job file
// per connection, and the converter launch after each job.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/job_file.h"
#include "core/job_file_queue.h"
#include "core/process_launcher.h"
#include "core/tcp_server.h"
#include "core/window_port.h"

namespace vantrel {

class TJobServer : private TIdServerEvents {
 public:
  TJobServer(WindowPort& window, std::unique_ptr<TProcessLauncher> launcher);
  // Ends open jobs (their disconnect handling runs) before anything else goes.
  ~TJobServer() override;
  TJobServer(const TJobServer&) = delete;
  TJobServer& operator=(const TJobServer&) = delete;

  // Applies the IP-Address and Port fields: deactivates, normalises the address, converts
  // the port (raising EConvertError), activates, and on failure rolls back to the previous
  // binding (raising its activation error when that fails too). Does nothing while busy.
  void MaskEditExit();
  // Enter applies; the key is passed on unchanged.
  void MaskEditKeyPress(char key);

  // A job is open: the address fields are locked and the apply does nothing.
  bool Busy() const { return FBusy; }

  // How long the next job for the same job file waits for a converter still running.
  std::chrono::milliseconds ConverterPatience{60000};

 private:
  struct TJob;

  void OnAccept(const std::shared_ptr<TIdPeerThread>& connection) override;
  void OnConnect(TIdPeerThread& connection) override { TCPServerConnect(connection); }
  void OnExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end) override {
    TCPServerExecute(connection, bytes, end);
  }
  void OnDisconnect(TIdPeerThread& connection) override { TCPServerDisconnect(connection); }

  void TCPServerConnect(TIdPeerThread& connection);
  void TCPServerExecute(TIdPeerThread& connection, std::string_view bytes, TLineEnd end);
  void TCPServerDisconnect(TIdPeerThread& connection);
  // Starts the converter on the closed job file. True when the job file is released later,
  // once the converter has ended or the patience has run out.
  bool RunProgram(const TJob& job);
  void SetBusy(bool busy);
  // Idle, or receiving while another job than the one ending is still open.
  void SetRestingIcon();

  WindowPort& FWindow;
  std::unique_ptr<TProcessLauncher> FLauncher;
  TJobFileQueue FJobFiles;

  std::atomic<bool> FBusy{false};
  std::mutex FJobMutex;
  int FOpenJobs = 0;       // jobs with their job file open: the busy lock
  int FReceivingJobs = 0;  // jobs between the start of connect and the end of disconnect

  bool FHasCurrentBinding = false;  // touched by the apply only

 public:
  // Declared last: destroyed first, so connections end while the rest still exists.
  TIdTCPServer TCPServer;
};

}  // namespace vantrel
