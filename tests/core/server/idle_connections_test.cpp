// Many idle connections cost neither a thread each nor the jobs of other senders.
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "server_fixture.h"

namespace vantrel::testing {
namespace {

int ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) {
      return std::stoi(line.substr(8));
    }
  }
  return -1;
}

TEST_F(ServerTest, ThousandIdleConnectionsNeedNoThreadsAndBlockNoOneElse) {
  constexpr int kPerKind = 500;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Each idle connection takes two sockets here and, while its job is open, a file.
  const rlim_t needed = 8 * kPerKind + 256;
  if (limit.rlim_max < needed) {
    GTEST_SKIP() << "descriptor limit " << limit.rlim_max << " is below " << needed;
  }
  const rlimit previous = limit;
  limit.rlim_cur = std::max(limit.rlim_cur, needed);
  ::setrlimit(RLIMIT_NOFILE, &limit);

  const int port = Listen();
  const int threads_before = ThreadCount();
  {
    // Half wait for one job file, the other half each hold a job of their own open.
    std::vector<std::unique_ptr<TSender>> idle;
    for (int i = 0; i < kPerKind; ++i) {
      idle.push_back(std::make_unique<TSender>("127.0.0.1", port));
      const std::string own_address = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
      idle.push_back(std::make_unique<TSender>(own_address, port));
      idle.back()->Send("%\n");
    }
    ASSERT_TRUE(FWindow.WaitForDataLine("%"));
    ASSERT_EQ(SendJob("127.0.0.2", port, "still served\n"), TEnding::Closed);
    EXPECT_EQ(ReadFile(JobPath("127.0.0.2", port)), "still served\n");
    EXPECT_EQ(ThreadCount(), threads_before);
    EXPECT_TRUE(FServer->Busy());
    for (auto& sender : idle) {
      EXPECT_EQ(sender->Finish(), TEnding::Closed);
    }
  }
  EXPECT_FALSE(FServer->Busy());
  // Converters start on their own thread, after the senders have seen their jobs taken; the
  // senders that sent nothing get none.
  EXPECT_TRUE(WaitForStarts(kPerKind + 1U));
  ::setrlimit(RLIMIT_NOFILE, &previous);
}

TEST_F(ServerTest, AcceptsFailingForWantOfDescriptorsAreSaidOnceAndSoIsTheirRecovery) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checks built in beside it test memory through a pipe of their own
  // and take an object they cannot test for a broken one; without descriptors, every one is.
  GTEST_SKIP() << "the sanitizers' own checks need descriptors";
#endif
  const int port = Listen();
  rlimit previous{};
  ::getrlimit(RLIMIT_NOFILE, &previous);
  // Every descriptor below the lowest free one is taken; with the limit just above it, the
  // sender's socket takes the last one and the server has none left to accept with.
  const int lowest_free = ::dup(STDIN_FILENO);
  ASSERT_GE(lowest_free, 0);
  rlimit starved = previous;
  starved.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
  ::setrlimit(RLIMIT_NOFILE, &starved);
  ::close(lowest_free);
  TSender sender("127.0.0.2", port);
  const bool said = FWindow.WaitForStatusLine(
      "Fehler   :keine Verbindung angenommen, keine Dateideskriptoren frei (Zu viele offene Dateien im Programm); "
      "Sender warten");
  ::setrlimit(RLIMIT_NOFILE, &previous);
  ASSERT_TRUE(said);

  EXPECT_TRUE(FWindow.WaitForStatusLine("Annahme  :Verbindungen werden wieder angenommen"));
  sender.Send("served after all\n");
  EXPECT_EQ(sender.Finish(), TEnding::Closed);
  EXPECT_EQ(ReadFile(JobPath("127.0.0.2", port)), "served after all\n");
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("Fehler"); }),
            1);
}

}  // namespace
}  // namespace vantrel::testing
