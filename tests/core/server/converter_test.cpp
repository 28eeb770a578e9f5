// Converters after jobs on a real server: bounded, in order, off the receiving threads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "banners.h"
#include "core/posix_process_launcher.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

// Waits, bounded, until the server has taken every connection waiting in its listening
// socket's queue: for a listening socket the kernel shows that queue's length as rx_queue.
bool AllAccepted(int port) {
  char local[16];
  // The table shows ports as four upper-case hex digits after a colon: 9100 becomes :238C.
  std::snprintf(local, sizeof local, ":%04X", static_cast<unsigned>(port));
  return WaitUntil([&] {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Skips the table's heading.
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local_address, remote_address, state, queues;
      fields >> slot >> local_address >> remote_address >> state >> queues;
      // State 0A is a listening socket. Accepted connections share the local port but have rows of
      // their own, where the queue counts bytes instead. The queues field reads tx:rx, so the
      // zeros after the colon are the rx half.
      if (state == "0A" && local_address.ends_with(local) && queues.ends_with(":00000000")) {
        return true;
      }
    }
    return false;
  });
}

class ConverterTest : public ServerTest {
 protected:
  // Changes only these two options and keeps the others. The default patience of 60 seconds is
  // meant to outlast a test that doesn't want it to run out.
  void SetOptions(unsigned limit, std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    TJobOptions options = FSettings.Options();
    options.ConverterLimit = limit;
    options.ConverterPatience = patience;
    FSettings.SetOptions(options);
  }
  // The path depends on the port, so FPort must be set from Listen() first.
  std::string JobOf(const std::string& peer) { return JobPath(peer, FPort); }
  // at() throws for a converter that has not started, so WaitForStarts comes before it.
  std::string StartedJob(std::size_t index) { return Starts().at(index).Arguments.at(0); }

  int FPort = 0;
};

TEST_F(ConverterTest, ConvertersBeyondTheLimitWaitInTheOrderTheirJobsEnded) {
  SetOptions(2);
  FLaunches->HoldConverters = true;
  FPort = Listen();
  // Each sender has a job file of its own, so only the limit of two can hold a converter back, not
  // a file in use.
  const std::vector<std::string> peers{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
  for (const std::string& peer : peers) {
    ASSERT_EQ(SendJob(peer, FPort, "job of " + peer + "\n"), TEnding::Closed);
  }
  ASSERT_TRUE(WaitForStarts(2));
  // Gives a third converter time to start wrongly; without it the count could be 2 merely because
  // it was read early.
  LetTheServerWork();
  EXPECT_EQ(Starts().size(), 2U);
  // Jobs whose converter waits keep the icon at converter starting.
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::ConverterStarting));

  // Each ending frees one place for one waiting job: with two started at first, ending converter 0
  // brings the count to 3, and ending converter 2 brings it to 5.
  for (std::size_t ended = 0; ended < 3; ++ended) {
    EndConverter(ended);
    ASSERT_TRUE(WaitForStarts(ended + 3));
  }
  for (std::size_t i = 0; i < peers.size(); ++i) {
    EXPECT_EQ(StartedJob(i), JobOf(peers[i]));
  }
  EndConverter(3);
  EndConverter(4);
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kRunProgramm), 5);
}

TEST_F(ConverterTest, ASlowConverterStartHoldsUpNoJob) {
  FPort = Listen();
  FLaunches->BlockStarts = true;
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "first\n"), TEnding::Closed);
  // The line comes while the start is still blocked, so it marks the moment from which the second
  // job must get through.
  ASSERT_TRUE(FWindow.WaitForStatusLine(kRunProgramm));
  // The first converter is still being started while another sender's job comes and goes.
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "second\n"), TEnding::Closed);
  EXPECT_EQ(ReadFile(JobOf("127.0.0.3")), "second\n");
  EXPECT_TRUE(FWindow.WaitForStatusLine(kDisConnect, 2));
  {
    // The flag changes under the mutex, or a thread that has just checked it but not yet begun to
    // wait could miss the notification and stay blocked.
    std::lock_guard lock(FLaunches->Mutex);
    FLaunches->BlockStarts = false;
  }
  FLaunches->Unblocked.notify_all();
  EXPECT_TRUE(WaitForStarts(2));
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ConverterTest, PatienceRunningOutHandsTheFileOnAndDropsTheWaitingConverter) {
  SetOptions(1, std::chrono::milliseconds(200));
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "holds the only place\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "earlier\n"), TEnding::Closed);
  // The same sender's next job waits for the file, but not longer than the patience.
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "later\n"), TEnding::Closed);
  // Once the later job has closed, its data has replaced the earlier job's, and the log must
  // already name the converter dropped for it.
  EXPECT_EQ(ReadFile(JobOf("127.0.0.3")), "later\n");
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Fehler   :Konverter für " + JobOf("127.0.0.3") +
                           " nicht gestartet: der nächste Auftrag überschreibt die Datei"),
            1);

  EndConverter(0);
  ASSERT_TRUE(WaitForStarts(2));
  // Both jobs of this sender share one path, so the path alone can't tell which converter ran. The
  // error line and the total of two starts for three jobs show that the earlier one was dropped.
  EXPECT_EQ(StartedJob(1), JobOf("127.0.0.3"));
  EndConverter(1);
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
  EXPECT_EQ(Starts().size(), 2U);
}

TEST_F(ConverterTest, DeactivationNamesTheConvertersThatHaveNotStarted) {
  SetOptions(1);
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "runs\n"), TEnding::Closed);
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "waits\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  // Without a grace the converter still waiting for a place is given up and named in the last
  // line. The icon must reach idle although the test never ends the held converter.
  FServer->Deactivate();
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(log.back(), "Fehler   :Konverter für " + JobOf("127.0.0.3") + " nicht gestartet: Programmende");
  EXPECT_EQ(Starts().size(), 1U);
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ConverterTest, DeactivationWithAGraceLetsConvertersFinishAndQueuedOnesStart) {
  SetOptions(1);
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "runs\n"), TEnding::Closed);
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "waits for a place\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  // Deactivate waits for the converters, which only this test ends, so it needs a thread of its
  // own. The minute is an upper limit; the call returns once both have ended.
  std::thread deactivation([this] { FServer->Deactivate(std::chrono::minutes(1)); });
  EndConverter(0);
  ASSERT_TRUE(WaitForStarts(2));
  EXPECT_EQ(StartedJob(1), JobOf("127.0.0.3"));
  EndConverter(1);
  deactivation.join();
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("Fehler"); }),
            0);
}

TEST_F(ConverterTest, DeactivationStopsAndNamesWhatTheGraceLeaves) {
  SetOptions(1);
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "runs too long\n"), TEnding::Closed);
  ASSERT_EQ(SendJob("127.0.0.3", FPort, "never gets a place\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  // The held converter never ends by itself, so the grace is sure to run out. The running
  // converter is logged as aborted and the queued one as not started, each once and in either
  // order.
  FServer->Deactivate(std::chrono::milliseconds(1));
  const auto log = FWindow.StatusLines();
  for (const std::string& line : {"Fehler   :converter beim Programmende abgebrochen (" + JobOf("127.0.0.2") + ")",
                                  "Fehler   :Konverter für " + JobOf("127.0.0.3") + " nicht gestartet: Programmende"}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  }
  EXPECT_EQ(Starts().size(), 1U);
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ConverterTest, AConnectionResetWhileItWaitedLeavesThePreviousJobAlone) {
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "previous job\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  TSender impatient("127.0.0.2", FPort);
  // The reset must meet a connection the server has already taken and that waits for the job file,
  // not one still in the listening queue.
  ASSERT_TRUE(AllAccepted(FPort));
  impatient.Reset();
  EndConverter(0);
  // Only after the converter ends does the server find the connection empty; the file keeps its
  // content and no second converter starts.
  ASSERT_TRUE(FWindow.WaitForStatusLine("Leer     :Verbindung von 127.0.0.2 ohne Daten, " + JobOf("127.0.0.2") +
                                        " und sein PDF bleiben unverändert"));
  EXPECT_EQ(ReadFile(JobOf("127.0.0.2")), "previous job\n");
  EXPECT_EQ(Starts().size(), 1U);
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ConverterTest, TheNextJobWaitsForARunningConverterLongerThanThePatience) {
  // With two places and one converter running, a place is free: only the file in use holds the
  // next job back. Patience limits the wait for a converter that has not started, not for one that
  // is running.
  SetOptions(2, std::chrono::seconds(1));
  FLaunches->HoldConverters = true;
  FPort = Listen();
  ASSERT_EQ(SendJob("127.0.0.2", FPort, "being converted\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  TSender next("127.0.0.2", FPort);
  next.Send("next job\n");
  ASSERT_TRUE(FWindow.WaitForStatusLine("Wartet   :127.0.0.2 wartet auf " + JobOf("127.0.0.2") +
                                        ", bis dessen Konverter endet"));
  // The file must not change while its converter may still be reading it.
  EXPECT_EQ(ReadFile(JobOf("127.0.0.2")), "being converted\n");
  EndConverter(0);
  ASSERT_EQ(next.Finish(), TEnding::Closed);
  EXPECT_EQ(ReadFile(JobOf("127.0.0.2")), "next job\n");
  EXPECT_TRUE(WaitForStarts(2));
}

TEST_F(ServerTest, ConverterErrorLineReachesItsFailureLine) {
  // Replaces the fixture's server before Listen(), so that a real process is started and its error
  // output read.
  FServer = std::make_unique<TJobServer>(FWindow, FSettings, std::make_unique<TPosixProcessLauncher>());
  const std::filesystem::path converter = FTemp / "failing converter";
  // The script writes two error lines, and the second, naming the PDF it gets as $2, is the one
  // expected in the log. The stream is a temporary, closed at the end of the statement; Linux
  // refuses to run a file still open for writing. The blank in the name shows that the path
  // reaches the launcher in one piece.
  std::ofstream(converter) << "#!/bin/sh\necho working >&2\necho \"$2 not written: no such format\" >&2\nexit 3\n";
  std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
  FSettings.Write(TSetting::Converter, converter.string());
  const int port = Listen();
  ASSERT_EQ(SendJob("127.0.0.1", port, "x\n"), TEnding::Closed);
  const std::string job = JobPath("127.0.0.1", port);
  // Three characters go and four come, the dot included: a path ending in a.prn would give a..PDF,
  // with both dots.
  const std::string pdf = job.substr(0, job.size() - 3) + ".PDF";
  EXPECT_TRUE(FWindow.WaitForStatusLine("Fehler   :" + converter.string() + " beendet mit Status 3: " + pdf +
                                        " not written: no such format (" + job + ")"));
}

}  // namespace
}  // namespace vantrel::testing
