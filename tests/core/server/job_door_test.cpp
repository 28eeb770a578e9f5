// Jobs through the job door: the same path as raw connections, admitted without blocking.
#include "core/job_door.h"
#include "banners.h"
#include "core/errors.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

// What became of one admission.
class TAdmission {
 public:
  // Both callbacks capture this, so the object has to stay alive until its admission is decided.
  // They store the result and notify under FMutex, so it does not matter which thread the server
  // decides on.
  TDoorAdmission Callbacks() {
    return {.Admitted =
                [this](std::unique_ptr<TDoorJob> job) {
                  std::lock_guard lock(FMutex);
                  FJob = std::move(job);
                  FDecided.notify_all();
                },
            .Refused =
                [this](const std::string& reason) {
                  std::lock_guard lock(FMutex);
                  FRefusal = reason;
                  FDecided.notify_all();
                }};
  }
  // Waits, bounded, for the admission; null when refused or not decided.
  TDoorJob* Job() {
    // A refusal ends the wait as well, so a refused admission gives null at once and not after
    // kPatience. FJob keeps the ownership; the pointer is good as long as this object.
    std::unique_lock lock(FMutex);
    FDecided.wait_for(lock, kPatience, [this] { return FJob || !FRefusal.empty(); });
    return FJob.get();
  }
  // Does not wait, unlike Job() and Refusal(): it tells whether a callback has already run, which
  // is how the tests prove both an immediate admission and one still pending.
  bool Decided() {
    std::lock_guard lock(FMutex);
    return FJob || !FRefusal.empty();
  }
  std::string Refusal() {
    std::unique_lock lock(FMutex);
    FDecided.wait_for(lock, kPatience, [this] { return FJob || !FRefusal.empty(); });
    return FRefusal;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FDecided;
  std::unique_ptr<TDoorJob> FJob;
  // Empty stands for "not refused", so the waits rely on each reason having text.
  std::string FRefusal;
};

// Goes into the client and into each expected JobPath; the two have to agree or the tests look for
// the wrong file.
constexpr int kDoorPort = 631;

TDoorClient Client(const std::string& address) {
  return {address, 40000, kDoorPort, {"Job-Name :report", "User     :anna"}, {}};
}

TEST_F(ServerTest, DoorJobTakesTheRawJobsPath) {
  Listen();
  TAdmission admission;
  FServer->Door().Admit(Client("10.0.0.1"), admission.Callbacks());
  // The job file is free: admitted before Admit returns.
  ASSERT_TRUE(admission.Decided());
  TDoorJob* job = admission.Job();
  ASSERT_NE(job, nullptr);
  // The cut falls inside "second": the data view must join "sec" and "ond" into one line, and
  // "rest", which has no line feed, must still come out by the end of the job.
  job->Write("first\nsec");
  job->Write("ond\nrest");
  EXPECT_EQ(job->End(), TJobEnd::Whole);

  const std::string path = JobPath("10.0.0.1", kDoorPort);
  EXPECT_EQ(ReadFile(path), "first\nsecond\nrest");
  EXPECT_EQ(FWindow.DataLines(), (std::vector<std::string>{"first", "second", "rest"}));
  ASSERT_TRUE(WaitForStarts(1));
  EXPECT_EQ(Starts()[0].Arguments.at(0), path);
  auto log = FWindow.StatusLines();
  log.erase(log.begin(), log.begin() + 3);  // the binding block
  // What follows the disconnect line belongs to the converter and is not compared. A log that is
  // too short is filled up with empty strings and fails the comparison.
  log.resize(8);
  EXPECT_EQ(log, (std::vector<std::string>{kConnect, "Peer IP  :10.0.0.1", "Peer Port:40000", "Job-Name :report",
                                           "User     :anna", kOutputOpened, "File     :" + path, kDisConnect}));
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
  EXPECT_FALSE(FServer->Busy());
}

TEST_F(ServerTest, DoorJobWithoutDataIsEmpty) {
  Listen();
  TAdmission admission;
  FServer->Door().Admit(Client("10.0.0.1"), admission.Callbacks());
  ASSERT_NE(admission.Job(), nullptr);
  // Ending without a single Write leaves no trace but the log line: no job file, no icon change.
  EXPECT_EQ(admission.Job()->End(), TJobEnd::Empty);
  EXPECT_FALSE(std::filesystem::exists(JobPath("10.0.0.1", kDoorPort)));
  EXPECT_EQ(FWindow.StatusLines().back(), "Leer     :Verbindung von 10.0.0.1 ohne Daten, " +
                                              JobPath("10.0.0.1", kDoorPort) + " und sein PDF bleiben unverändert");
  EXPECT_TRUE(FWindow.Icons().empty());
}

TEST_F(ServerTest, DoorJobWaitsForItsFileWithoutHoldingUpOthers) {
  // A held converter runs until EndConverter, so the job file stays taken after End() has
  // returned.
  FLaunches->HoldConverters = true;
  Listen();
  TAdmission first;
  FServer->Door().Admit(Client("10.0.0.1"), first.Callbacks());
  ASSERT_NE(first.Job(), nullptr);
  first.Job()->Write("first\n");

  EXPECT_EQ(first.Job()->End(), TJobEnd::Whole);
  ASSERT_TRUE(WaitForStarts(1));

  // Its converter reads the file now; the next job of the same client waits for its end.
  TAdmission same_client;
  FServer->Door().Admit(Client("10.0.0.1"), same_client.Callbacks());
  EXPECT_TRUE(FWindow.WaitForStatusLine("Wartet   :10.0.0.1 wartet auf " + JobPath("10.0.0.1", kDoorPort) +
                                        ", bis dessen Konverter endet"));
  TAdmission other_client;
  // Another address means another job file, so this client is admitted although the one before it
  // is still waiting.
  FServer->Door().Admit(Client("10.0.0.2"), other_client.Callbacks());
  ASSERT_NE(other_client.Job(), nullptr);
  EXPECT_EQ(other_client.Job()->End(), TJobEnd::Empty);
  // Asked only after the other client's whole job, so the waiting one had every chance to be let
  // in too early.
  EXPECT_FALSE(same_client.Decided());
  EndConverter(0);
  ASSERT_NE(same_client.Job(), nullptr);
  same_client.Job()->Write("second\n");
  EXPECT_EQ(same_client.Job()->End(), TJobEnd::Whole);
  EXPECT_EQ(ReadFile(JobPath("10.0.0.1", kDoorPort)), "second\n");
}

TEST_F(ServerTest, DeactivationCutsOpenDoorJobsAndRefusesWaitingOnes) {
  FLaunches->HoldConverters = true;
  TAdmission before_listening;
  FServer->Door().Admit(Client("10.0.0.1"), before_listening.Callbacks());
  EXPECT_EQ(before_listening.Refusal(), "der Server empfängt nicht");

  Listen();
  TAdmission open;
  FServer->Door().Admit(Client("10.0.0.1"), open.Callbacks());
  ASSERT_NE(open.Job(), nullptr);
  open.Job()->Write("cut\nshort");
  TAdmission waiting;
  // Same address, so the same file, which the open job holds: this admission is still waiting when
  // the server stops.
  FServer->Door().Admit(Client("10.0.0.1"), waiting.Callbacks());

  FServer->Deactivate();
  EXPECT_EQ(waiting.Refusal(), "vom Server beendet");
  const std::string path = JobPath("10.0.0.1", kDoorPort);
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Fehler   :" + path + " vom Server beendet, kein Konverter; die Datei behält, was ankam"),
            1);
  // The admission still owns the job after the server has cut it, so the calls remain possible:
  // Write throws and End reports the failure.
  EXPECT_THROW(open.Job()->Write("more\n"), EInOutError);
  EXPECT_EQ(open.Job()->End(), TJobEnd::Failed);
  EXPECT_EQ(ReadFile(path), "cut\nshort");
  EXPECT_TRUE(Starts().empty());
  EXPECT_FALSE(FServer->Busy());
}

}  // namespace
}  // namespace vantrel::testing
