// What the server tests share: a window that records, a launcher under the test's control,
// and a job server on a free loopback port.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/job_server.h"
#include "core/window_port.h"
#include "loopback_sender.h"
#include "patience.h"
#include "test_files.h"

namespace vantrel::testing {

class TRecordingWindow : public WindowPort {
 public:
  void AddStatusLines(std::vector<std::string> lines) override;
  void AddDataLines(std::string_view lines) override;
  void ClearData() override;
  void ClearStatus() override;
  void SetStateIcon(TStateIcon icon) override;
  void SetAddressLock(bool locked) override;
  void ShowSetting(TSetting, const std::string&) override {}

  std::vector<std::string> StatusLines();
  std::vector<std::string> DataLines();
  std::vector<int> Icons();
  std::vector<bool> Locks();
  // Waits, bounded, until the status log holds the line count times.
  bool WaitForStatusLine(const std::string& line, int count = 1);
  bool WaitForDataLine(const std::string& line);
  // Waits, bounded, until the icon last set is this one.
  bool WaitForIcon(TStateIcon icon);

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<std::string> FStatus;
  std::vector<std::string> FData;
  bool FLineOpen = false;  // the last data line has not ended yet
  std::vector<int> FIcons;
  std::vector<bool> FLocks;
};

// Records every start; the test ends the converters when it likes.
class TFakeLauncher : public TProcessLauncher {
 public:
  struct TStart {
    std::string Program;
    std::vector<std::string> Arguments;
    TProcessWatch Watch;
  };
  struct TShared {
    std::mutex Mutex;
    std::condition_variable Started;
    std::vector<TStart> Starts;
    std::vector<bool> Ended;  // by index of Starts
    bool FailToStart = false;
    // Converters end as soon as they start unless the test holds them.
    bool HoldConverters = false;
    // Start does not return until the test clears this, as a slow start would.
    bool BlockStarts = false;
    std::condition_variable Unblocked;
  };

  explicit TFakeLauncher(std::shared_ptr<TShared> shared) : FShared(std::move(shared)) {}
  void Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& job_environment, TProcessWatch watch) override;
  // Ends every converter still held, as stopped.
  void StopAll() override;

 private:
  std::shared_ptr<TShared> FShared;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Applies 127.0.0.1 and port 0 and returns the port the system chose.
  int Listen();
  std::string JobPath(const std::string& peer, int port) const;
  // The converter starts so far, and the end of the n-th one.
  std::vector<TFakeLauncher::TStart> Starts();
  // Waits, bounded, until count converters have been started.
  bool WaitForStarts(std::size_t count);
  void EndConverter(std::size_t index, const std::string& failure = {});

  std::filesystem::path FTemp;
  TRecordingWindow FWindow;
  TSettings FSettings;
  std::shared_ptr<TFakeLauncher::TShared> FLaunches = std::make_shared<TFakeLauncher::TShared>();
  std::unique_ptr<TJobServer> FServer;
};

}  // namespace vantrel::testing
