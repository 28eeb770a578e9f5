// The server tests' fixture.
#include "server_fixture.h"

#include "core/errors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::testing {

namespace {

// A bound for waits on the server, not a measure of its speed.
constexpr std::chrono::seconds kPatience{20};

}  // namespace

void TRecordingWindow::AddStatusLines(std::vector<std::string> lines) {
  std::lock_guard lock(FMutex);
  FStatus.insert(FStatus.end(), lines.begin(), lines.end());
  FChanged.notify_all();
}

void TRecordingWindow::AddDataLines(std::string_view lines) {
  std::lock_guard lock(FMutex);
  ForEachDataLine(lines, [this](std::string_view line) { FData.emplace_back(line); });
  FChanged.notify_all();
}

void TRecordingWindow::ClearData() {
  std::lock_guard lock(FMutex);
  FData.clear();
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
  return FChanged.wait_for(lock, kPatience,
                           [&] { return std::count(FStatus.begin(), FStatus.end(), line) >= count; });
}

bool TRecordingWindow::WaitForDataLine(const std::string& line) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, kPatience, [&] { return std::find(FData.begin(), FData.end(), line) != FData.end(); });
}

bool TRecordingWindow::WaitForIcon(TStateIcon icon) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, kPatience,
                           [&] { return !FIcons.empty() && FIcons.back() == static_cast<int>(icon); });
}

void TFakeLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                          TProcessWatch watch) {
  {
    std::unique_lock lock(FShared->Mutex);
    FShared->Unblocked.wait(lock, [this] { return !FShared->BlockStarts; });
    if (FShared->FailToStart) {
      throw Exception("No such file or directory");
    }
    FShared->Starts.push_back(TStart{program, arguments, watch});
    FShared->Started.notify_all();
    if (FShared->HoldConverters) {
      return;
    }
  }
  watch.OnExit({});
}

TSender::TSender(const std::string& source_address, int port) {
  FDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FDescriptor < 0) {
    throw std::runtime_error("socket");
  }
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, source_address.c_str(), &source.sin_addr);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  timeval timeout{static_cast<time_t>(kPatience.count()), 0};
  ::setsockopt(FDescriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::bind(FDescriptor, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(FDescriptor, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    const int error_number = errno;
    ::close(FDescriptor);
    throw std::runtime_error("connect: " + std::string(std::strerror(error_number)));
  }
}

TSender::~TSender() {
  if (FDescriptor >= 0) {
    ::close(FDescriptor);
  }
}

void TSender::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(FDescriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      // The server ended the connection early; a reset shows only here, not again on recv.
      FBroken = true;
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

TEnding TSender::Finish() {
  ::shutdown(FDescriptor, SHUT_WR);
  char discard[256];
  ssize_t n = 0;
  while ((n = ::recv(FDescriptor, discard, sizeof discard, 0)) > 0) {
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    throw std::runtime_error("the server did not end the connection");
  }
  return n == 0 && !FBroken ? TEnding::Closed : TEnding::Reset;
}

void TSender::Reset() {
  const linger abort{1, 0};
  ::setsockopt(FDescriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(FDescriptor);
  FDescriptor = -1;
}

TEnding SendJob(const std::string& source_address, int port, const std::string& bytes) {
  TSender sender(source_address, port);
  sender.Send(bytes);
  return sender.Finish();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void ServerTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  FTemp = pattern;
  FSettings.Write(TSetting::TempDirectory, FTemp.string());
  FSettings.Write(TSetting::Converter, "converter");
  FServer = std::make_unique<TJobServer>(FWindow, FSettings, std::make_unique<TFakeLauncher>(FLaunches));
}

void ServerTest::TearDown() {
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
    starts.push_back(TFakeLauncher::TStart{start.Program, start.Arguments, {}});
  }
  return starts;
}

bool ServerTest::WaitForStarts(std::size_t count) {
  std::unique_lock lock(FLaunches->Mutex);
  return FLaunches->Started.wait_for(lock, kPatience, [&] { return FLaunches->Starts.size() >= count; });
}

void ServerTest::EndConverter(std::size_t index, const std::string& failure) {
  TProcessWatch watch;
  {
    std::lock_guard lock(FLaunches->Mutex);
    watch = FLaunches->Starts.at(index).Watch;
  }
  watch.OnExit(failure);
}

}  // namespace vantrel::testing
