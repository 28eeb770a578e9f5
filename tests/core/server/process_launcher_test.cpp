// Starting real programs: arguments unchanged, no inherited descriptors, every end reported.
#include <fcntl.h>
#include <unistd.h>

#include <future>

#include "core/errors.h"
#include "core/posix_process_launcher.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

struct TEnd {
  std::vector<std::string> Events;
  std::string Failure;
};

// Starts the program and waits, bounded, for its exit report.
TEnd RunToEnd(TPosixProcessLauncher& launcher, const std::string& program, const std::vector<std::string>& arguments,
              std::chrono::milliseconds patience = std::chrono::seconds(60)) {
  auto mutex = std::make_shared<std::mutex>();
  auto end = std::make_shared<TEnd>();
  auto exited = std::make_shared<std::promise<void>>();
  TProcessWatch watch;
  watch.TimeLimit = patience;
  watch.OnExit = [=](const std::string& failure) {
    {
      std::lock_guard lock(*mutex);
      end->Events.push_back("exit");
      end->Failure = failure;
    }
    exited->set_value();
  };
  launcher.Start(program, arguments, std::move(watch));
  EXPECT_EQ(exited->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::lock_guard lock(*mutex);
  return *end;
}

TEST(PosixProcessLauncher, ReportsHowEveryProcessEnded) {
  TPosixProcessLauncher launcher;
  struct TCase {
    std::string Program;
    std::vector<std::string> Arguments;
    std::string Failure;
  };
  const std::vector<TCase> cases{
      {"true", {}, ""},
      {"false", {}, "mit Status 1"},
      {"sh", {"-c", "exit 7"}, "mit Status 7"},
      {"sh", {"-c", "kill -9 $$"}, "durch Signal 9"},
  };
  for (const TCase& run : cases) {
    SCOPED_TRACE(run.Program + " " + (run.Arguments.empty() ? "" : run.Arguments.back()));
    const TEnd end = RunToEnd(launcher, run.Program, run.Arguments);
    EXPECT_EQ(end.Events, (std::vector<std::string>{"done", "exit"}));
    EXPECT_EQ(end.Failure, run.Failure);
  }
}

TEST(PosixProcessLauncher, PatienceEndsBeforeASlowProcess) {
  TPosixProcessLauncher launcher;
  const TEnd end = RunToEnd(launcher, "sleep", {"1"}, std::chrono::milliseconds(50));
  EXPECT_EQ(end.Events, (std::vector<std::string>{"done", "exit"}));
  EXPECT_EQ(end.Failure, "");
}

TEST(PosixProcessLauncher, ProgramThatCannotStartRaises) {
  TPosixProcessLauncher launcher;
  EXPECT_THROW(launcher.Start("/nonexistent/converter", {}, TProcessWatch{}), Exception);
}

TEST(PosixProcessLauncher, ArgumentsArriveUnchangedAndNoDescriptorIsInherited) {
  const auto directory = std::filesystem::temp_directory_path() / ("vantrel-launch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string odd = "a b;$(touch x) 'q' \"w\" *";
  // Without O_CLOEXEC on purpose, and far from the descriptors the shell uses itself.
  const int opened = ::open("/dev/null", O_RDONLY);
  const int inheritable = ::fcntl(opened, F_DUPFD, 77);
  ::close(opened);
  ASSERT_GE(inheritable, 77);

  TPosixProcessLauncher launcher;
  const TEnd end = RunToEnd(launcher, "sh",
                            {"-c", "printf '%s' \"$1\" > \"$2\"; ls /proc/$$/fd > \"$3\"", "sh", odd,
                             (directory / "argument").string(), (directory / "descriptors").string()});
  ::close(inheritable);
  EXPECT_EQ(end.Failure, "");
  EXPECT_EQ(ReadFile(directory / "argument"), odd);
  EXPECT_FALSE(std::filesystem::exists(directory / "x"));
  std::istringstream descriptors(ReadFile(directory / "descriptors"));
  for (std::string descriptor; descriptors >> descriptor;) {
    EXPECT_NE(descriptor, std::to_string(inheritable));
  }
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vantrel::testing
