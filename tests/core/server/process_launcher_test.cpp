// Starting real programs: arguments unchanged, no inherited descriptors, every end reported
// once, overdue ones ended, and nothing left unreaped.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>

#include "core/errors.h"
#include "core/posix_process_launcher.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTimeLimit = "nach Ablauf des Zeitlimits abgebrochen";

struct TRun {
  std::string Program;
  std::vector<std::string> Arguments;
  std::chrono::milliseconds TimeLimit;
  std::string Failure;
  std::vector<std::string> JobEnvironment{};
};

// Every exit report of a launcher's runs, in the order they were started.
class TReports {
 public:
  explicit TReports(std::size_t runs) : FCalls(runs, 0), FFailures(runs) {}

  TProcessWatch WatchFor(std::size_t run, std::chrono::milliseconds time_limit) {
    TProcessWatch watch;
    watch.TimeLimit = time_limit;
    watch.OnExit = [this, run](const std::string& failure) {
      std::lock_guard lock(FMutex);
      ++FCalls[run];
      FFailures[run] = failure;
      FChanged.notify_all();
    };
    return watch;
  }

  bool WaitForAll() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, 30s, [this] { return std::find(FCalls.begin(), FCalls.end(), 0) == FCalls.end(); });
  }

  std::vector<int> Calls() {
    std::lock_guard lock(FMutex);
    return FCalls;
  }

  std::vector<std::string> Failures() {
    std::lock_guard lock(FMutex);
    return FFailures;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<int> FCalls;
  std::vector<std::string> FFailures;
};

// Starts all runs at once on one launcher, waits for their reports and ends the launcher, so
// a report given twice has had every chance to show. The launcher is the test's only source
// of children, so afterwards the test process must have none left, not even a zombie.
void ExpectReports(const std::vector<TRun>& runs, std::chrono::milliseconds kill_grace) {
  TReports reports(runs.size());
  {
    TPosixProcessLauncher launcher;
    launcher.KillGrace = kill_grace;
    for (std::size_t run = 0; run < runs.size(); ++run) {
      launcher.Start(runs[run].Program, runs[run].Arguments, runs[run].JobEnvironment,
                     reports.WatchFor(run, runs[run].TimeLimit));
    }
    ASSERT_TRUE(reports.WaitForAll());
  }
  const std::vector<int> calls = reports.Calls();
  const std::vector<std::string> failures = reports.Failures();
  for (std::size_t run = 0; run < runs.size(); ++run) {
    std::string command = runs[run].Program;
    for (const std::string& argument : runs[run].Arguments) {
      command += " " + argument;
    }
    SCOPED_TRACE(command);
    EXPECT_EQ(calls[run], 1);
    EXPECT_EQ(failures[run], runs[run].Failure);
  }
  const pid_t left = ::waitpid(-1, nullptr, WNOHANG);
  const int error_number = errno;
  EXPECT_EQ(left, -1);
  EXPECT_EQ(error_number, ECHILD);
}

// A directory of the test's own, gone afterwards.
struct TScratch {
  TScratch() { std::filesystem::create_directories(Path); }
  ~TScratch() { std::filesystem::remove_all(Path); }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("vantrel-launch-" + std::to_string(::getpid()));
};

TEST(PosixProcessLauncher, ReportsHowEveryProcessEnded) {
  const TScratch scratch;
  const auto asked = scratch.Path / "asked";
  // A grace far beyond the wait: whatever ends here in time was ended by SIGTERM.
  ExpectReports(
      {
          {"true", {}, 1h, ""},
          {"false", {}, 1h, "beendet mit Status 1"},
          {"sh", {"-c", "exit 3"}, 1h, "beendet mit Status 3"},
          {"sh", {"-c", "kill -9 $$"}, 1h, "beendet durch Signal 9"},
          {"sleep", {"120"}, 100ms, kTimeLimit},
          // Ends cleanly when asked, and yet it was stopped. Its limit leaves the shell ample
          // time to set the trap, so that only a signal other than SIGTERM misses the note.
          {"sh", {"-c", "sleep 120 & trap 'kill $!; : > \"$0\"; exit 0' TERM; wait", asked.string()}, 1s, kTimeLimit},
          // The last line on standard error says why; a success keeps its warnings to itself.
          {"sh",
           {"-c", "echo first >&2; echo 'Auftrag in PCL' >&2; echo >&2; exit 1"},
           1h,
           "beendet mit Status 1: Auftrag in PCL"},
          {"sh", {"-c", "echo warning >&2"}, 1h, ""},
          // Far more than a pipe holds: read as it comes, or the writer would never end.
          {"sh",
           {"-c", "head -c 4000000 /dev/zero | tr '\\0' 'x' >&2; printf '\\nlast words' >&2; kill -9 $$"},
           1h,
           "beendet durch Signal 9: last words"},
      },
      1h);
  EXPECT_TRUE(std::filesystem::exists(asked));
}

// A job's variables reach its own converter only; ours of the same kind reach none, the rest
// of our environment reaches every one.
TEST(PosixProcessLauncher, ConverterGetsOnlyItsJobsVariables) {
  ASSERT_EQ(::setenv("VANTREL_JOB_COPIES", "5", 1), 0);
  const std::string only_media =
      "test -z \"${VANTREL_JOB_COPIES+set}\" && test \"$VANTREL_JOB_MEDIA\" = na_letter_8.5x11in && "
      "test \"$PATH\" = \"$0\"";
  const std::string none = "test -z \"$(env | grep ^VANTREL_JOB_)\" && test \"$PATH\" = \"$0\"";
  ExpectReports({{"sh", {"-c", only_media, std::getenv("PATH")}, 1h, "", {"VANTREL_JOB_MEDIA=na_letter_8.5x11in"}},
                 {"sh", {"-c", none, std::getenv("PATH")}, 1h, ""}},
                1h);
  ::unsetenv("VANTREL_JOB_COPIES");
}

TEST(PosixProcessLauncher, ProcessIgnoringTerminationIsKilledAfterTheGrace) {
  ExpectReports({{"sh", {"-c", "trap '' TERM; exec sleep 120"}, 200ms, kTimeLimit}}, 100ms);
}

TEST(PosixProcessLauncher, ProcessReapedElsewhereIsStillReportedOnceAsAFailure) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  ExpectReports({{"true", {}, 1h, "beendet, Status unbekannt"}}, 1h);
  ::sigaction(SIGCHLD, &previous, nullptr);
}

TEST(PosixProcessLauncher, ProgramThatCannotStartRaisesWithTheReason) {
  TPosixProcessLauncher launcher;
  try {
    launcher.Start("/nonexistent/converter", {}, {}, TProcessWatch{});
    ADD_FAILURE() << "started";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Datei oder Verzeichnis nicht gefunden");
  }
}

TEST(PosixProcessLauncher, ArgumentsArriveUnchangedAndNoDescriptorIsInherited) {
  const TScratch scratch;
  const auto& directory = scratch.Path;
  const std::string odd = "a b;$(touch x) 'q' \"w\" *";
  // Without O_CLOEXEC on purpose, and far from the descriptors the shell uses itself.
  const int opened = ::open("/dev/null", O_RDONLY);
  const int inheritable = ::fcntl(opened, F_DUPFD, 77);
  ::close(opened);
  ASSERT_GE(inheritable, 77);

  ExpectReports({{"sh",
                  {"-c", "printf '%s' \"$1\" > \"$2\"; ls /proc/$$/fd > \"$3\"", "sh", odd,
                   (directory / "argument").string(), (directory / "descriptors").string()},
                  1h,
                  ""}},
                1h);
  ::close(inheritable);
  EXPECT_EQ(ReadFile(directory / "argument"), odd);
  EXPECT_FALSE(std::filesystem::exists(directory / "x"));
  std::istringstream descriptors(ReadFile(directory / "descriptors"));
  for (std::string descriptor; descriptors >> descriptor;) {
    EXPECT_NE(descriptor, std::to_string(inheritable));
  }
}

TEST(PosixProcessLauncher, ProgramStartsWithTheUsualDescriptorLimitWhateverOursIs) {
  const TScratch scratch;
  rlimit previous{};
  ::getrlimit(RLIMIT_NOFILE, &previous);
  if (previous.rlim_max <= 1024) {
    GTEST_SKIP() << "the hard descriptor limit " << previous.rlim_max << " allows no more than the usual";
  }
  rlimit raised = previous;
  raised.rlim_cur = previous.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
  ExpectReports(
      {{"sh", {"-c", "ulimit -Sn > \"$0\"; ulimit -Hn >> \"$0\"", (scratch.Path / "limits").string()}, 1h, ""}}, 1h);
  ::setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_EQ(ReadFile(scratch.Path / "limits"), "1024\n" + std::to_string(previous.rlim_max) + "\n");
}

TEST(PosixProcessLauncher, StopAllEndsWhatRunsAndReportsItAsStopped) {
  TReports reports(2);
  {
    TPosixProcessLauncher launcher;
    launcher.KillGrace = 100ms;
    launcher.Start("sleep", {"120"}, {}, reports.WatchFor(0, 1h));
    launcher.Start("sh", {"-c", "trap '' TERM; exec sleep 120"}, {}, reports.WatchFor(1, 1h));
    launcher.StopAll();
    ASSERT_TRUE(reports.WaitForAll());
  }
  EXPECT_EQ(reports.Calls(), (std::vector<int>{1, 1}));
  EXPECT_EQ(reports.Failures(), (std::vector<std::string>(2, "beim Programmende abgebrochen")));
}

}  // namespace
}  // namespace vantrel::testing
