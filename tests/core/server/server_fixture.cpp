// The server tests' fixture.
#include "server_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>

#include "core/errors.h"

namespace vantrel::testing {

namespace {

// Calls line for every line of a block, cut as the window cuts the data lines.
void ForEachDataLine(std::string_view lines, const std::function<void(std::string_view)>& line) {
  while (!lines.empty()) {
    const std::size_t line_feed = lines.find('\n');
    // Text after the last line feed is an unfinished line. It is passed on whole, and a trailing
    // '\r' stays, because one is cut only in front of a line feed.
    if (line_feed == std::string_view::npos) {
      line(lines);
      return;
    }
    std::size_t end = line_feed;
    // "a\r\n" has its line feed at 2, so end drops to 1 and "a" is passed. The test for zero keeps
    // an empty line at the start of the view from reading before it.
    if (end > 0 && lines[end - 1] == '\r') {
      --end;
    }
    line(lines.substr(0, end));
    lines.remove_prefix(line_feed + 1);
  }
}

}  // namespace

void TRecordingWindow::AddStatusLines(std::vector<std::string> lines) {
  std::lock_guard lock(FMutex);
  FStatus.insert(FStatus.end(), lines.begin(), lines.end());
  FChanged.notify_all();
}

void TRecordingWindow::AddDataLines(std::string_view lines) {
  std::lock_guard lock(FMutex);
  // One stream, as in the window: a block that ends within a line is continued by the next.
  bool continued = FLineOpen;
  // ForEachDataLine shortens its own copy of the view, so lines still spans the whole block when
  // FLineOpen is worked out below.
  ForEachDataLine(lines, [this, &continued](std::string_view line) {
    // The exchange lets just the first piece join the open line: "ab" followed by "c\nd\n" gives
    // "abc" and "d". back() is valid here because FLineOpen is set only after a block that stored
    // text.
    if (std::exchange(continued, false)) {
      FData.back() += line;
    } else {
      FData.emplace_back(line);
    }
  });
  FLineOpen = !lines.empty() && lines.back() != '\n';
  FChanged.notify_all();
}

void TRecordingWindow::ClearData() {
  std::lock_guard lock(FMutex);
  FData.clear();
  // Must be reset together with the data, or the next block would be appended to the last element
  // of an empty vector.
  FLineOpen = false;
}

void TRecordingWindow::ClearStatus() {
  std::lock_guard lock(FMutex);
  FStatus.clear();
}

void TRecordingWindow::SetStateIcon(TStateIcon icon) {
  std::lock_guard lock(FMutex);
  FIcons.push_back(static_cast<int>(icon));
  FChanged.notify_all();
}

void TRecordingWindow::SetAddressLock(bool locked) {
  std::lock_guard lock(FMutex);
  // No wait looks at the locks, so nobody is notified.
  FLocks.push_back(locked);
}

std::vector<std::string> TRecordingWindow::StatusLines() {
  std::lock_guard lock(FMutex);
  return FStatus;
}

std::vector<std::string> TRecordingWindow::DataLines() {
  std::lock_guard lock(FMutex);
  return FData;
}

std::vector<int> TRecordingWindow::Icons() {
  std::lock_guard lock(FMutex);
  return FIcons;
}

std::vector<bool> TRecordingWindow::Locks() {
  std::lock_guard lock(FMutex);
  return FLocks;
}

bool TRecordingWindow::WaitForStatusLine(const std::string& line, int count) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, kPatience, [&] { return std::count(FStatus.begin(), FStatus.end(), line) >= count; });
}

bool TRecordingWindow::WaitForDataLine(const std::string& line) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, kPatience, [&] { return std::find(FData.begin(), FData.end(), line) != FData.end(); });
}

bool TRecordingWindow::WaitForIcon(TStateIcon icon) {
  std::unique_lock lock(FMutex);
  // Compares the newest icon alone; one that was set and replaced before the waiter woke is not
  // seen.
  return FChanged.wait_for(lock, kPatience, [&] { return !FIcons.empty() && FIcons.back() == static_cast<int>(icon); });
}

void TFakeLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>&, TProcessWatch watch) {
  {
    std::unique_lock lock(FShared->Mutex);
    // The wait gives the mutex up, so the test can clear BlockStarts under it and then notify
    // Unblocked.
    FShared->Unblocked.wait(lock, [this] { return !FShared->BlockStarts; });
    if (FShared->FailToStart) {
      throw Exception("Datei oder Verzeichnis nicht gefunden");
    }
    FShared->Starts.push_back(TStart{program, arguments, watch});
    // Keeps Ended in step with Starts. A converter that is not held counts as ended at once, so
    // StopAll will not report it a second time.
    FShared->Ended.push_back(!FShared->HoldConverters);
    FShared->Started.notify_all();
    if (FShared->HoldConverters) {
      return;
    }
  }
  // Called after the mutex is released, because a callback that starts another converter would
  // lock it again.
  watch.OnExit({});
}

// Marks the held converters as ended under the lock and reports them after releasing it, so a
// second call finds nothing left to report.
void TFakeLauncher::StopAll() {
  std::vector<TProcessWatch> stopped;
  {
    std::lock_guard lock(FShared->Mutex);
    for (std::size_t i = 0; i < FShared->Starts.size(); ++i) {
      if (!FShared->Ended[i]) {
        FShared->Ended[i] = true;
        stopped.push_back(FShared->Starts[i].Watch);
      }
    }
  }
  for (const TProcessWatch& watch : stopped) {
    watch.OnExit("beim Programmende abgebrochen");
  }
}

void ServerTest::SetUp() {
  // mkdtemp replaces the six X in place, which is why the pattern is a modifiable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  FTemp = pattern;
  FSettings.Write(TSetting::TempDirectory, FTemp.string());
  FSettings.Write(TSetting::Converter, "converter");
  // The server owns the launcher, while FLaunches stays shared with the test, which steers and
  // inspects it from there.
  FServer = std::make_unique<TJobServer>(FWindow, FSettings, std::make_unique<TFakeLauncher>(FLaunches));
}

void ServerTest::TearDown() {
  // The server goes first, while its directory, window and settings still exist.
  FServer.reset();
  std::filesystem::remove_all(FTemp);
}

int ServerTest::Listen() {
  FSettings.Write(TSetting::Address, "127.0.0.1");
  FSettings.Write(TSetting::Port, "0");
  FServer->ApplyBinding();
  return FServer->Port();
}

std::string ServerTest::JobPath(const std::string& peer, int port) const {
  return (FTemp / ("I" + peer + "P" + std::to_string(port) + ".PS")).string();
}

std::vector<TFakeLauncher::TStart> ServerTest::Starts() {
  std::lock_guard lock(FLaunches->Mutex);
  std::vector<TFakeLauncher::TStart> starts;
  for (const auto& start : FLaunches->Starts) {
    // The copies carry an empty watch, so a converter is ended through EndConverter and not
    // through a copy.
    starts.push_back(TFakeLauncher::TStart{start.Program, start.Arguments, {}});
  }
  return starts;
}

bool ServerTest::WaitForStarts(std::size_t count) {
  std::unique_lock lock(FLaunches->Mutex);
  return FLaunches->Started.wait_for(lock, kPatience, [&] { return FLaunches->Starts.size() >= count; });
}

// The start must already be recorded, otherwise at() throws; WaitForStarts ensures that. Ended is
// set before the report, so a later StopAll passes this converter over.
void ServerTest::EndConverter(std::size_t index, const std::string& failure) {
  TProcessWatch watch;
  {
    std::lock_guard lock(FLaunches->Mutex);
    watch = FLaunches->Starts.at(index).Watch;
    FLaunches->Ended.at(index) = true;
  }
  watch.OnExit(failure);
}

}  // namespace vantrel::testing
