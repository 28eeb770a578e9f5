// Opening the job file where others may have put something at its name first: only the
// user's own plain file is taken, and whatever is refused is left exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/job_file.h"
#include "test_files.h"

namespace vantrel {
namespace {

using testing::ReadFile;

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

void PutFile(const fs::path& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << std::strerror(errno);
}

// What a path is, as far as a job written through it could change it.
struct TState {
  mode_t Mode = 0;  // type and permissions; 0 when nothing is there
  uid_t Owner = 0;
  nlink_t Links = 0;
  std::string Content;

  bool operator==(const TState&) const = default;
};

void PrintTo(const TState& state, std::ostream* out) {
  *out << "mode " << std::oct << state.Mode << std::dec << ", owner " << state.Owner << ", links " << state.Links
       << ", content \"" << state.Content << '"';
}

TState StateOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return {};
  }
  return {status.st_mode, status.st_uid, status.st_nlink, S_ISREG(status.st_mode) ? ReadFile(path) : ""};
}

std::size_t OpenDescriptors() {
  const fs::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(fs::begin(entries), fs::end(entries)));
}

// A private directory, so the system's guards for shared sticky directories such as /tmp
// stay out of the way of what is tested here.
struct TScene {
  TScene() {
    std::string pattern = (fs::temp_directory_path() / "vantrel_job_file_XXXXXX").string();
    Directory = ::mkdtemp(pattern.data());
    Name = Directory / "I127.0.0.1P9100.PS";
  }
  ~TScene() {
    if (Reader >= 0) {
      ::close(Reader);
    }
    fs::remove_all(Directory);
  }
  TScene(const TScene&) = delete;
  TScene& operator=(const TScene&) = delete;

  fs::path Directory;
  fs::path Name;
  int Reader = -1;
};

// Opens as the server does and gives the refusal's text, or an empty text when the file was
// taken. An open that blocks is a failure; a reader then releases it so the test goes on.
std::string RefusalOf(TJobFile& file, const fs::path& name) {
  auto opening = std::async(std::launch::async, [&] { file.Open(name.string()); });
  if (opening.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    ADD_FAILURE() << "the open blocks";
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    opening.wait();
    ::close(reader);
  }
  try {
    opening.get();
    return "";
  } catch (const EInOutError& error) {
    return error.what();
  }
}

TEST(JobFileOpen, TakesTheUsersOwnPlainFileEmptiedAndForTheOwnerOnly) {
  struct TCase {
    const char* Occupant;
    std::function<void(const fs::path& name)> Place;
  };
  const std::vector<TCase> cases{
      {"nothing", [](const fs::path&) {}},
      {"own file, mode 0644, with an earlier job", [](const fs::path& name) { PutFile(name, "old job\n", 0644); }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Occupant);
    TScene scene;
    test.Place(scene.Name);
    TJobFile file;
    ASSERT_EQ(RefusalOf(file, scene.Name), "");
    EXPECT_EQ(StateOf(scene.Name), (TState{S_IFREG | 0600, ::geteuid(), 1, ""}));
    file.Write("%!PS\n");
    file.Close();
    EXPECT_EQ(ReadFile(scene.Name), "%!PS\n");
  }
}

struct TOccupant {
  const char* Title;
  // Puts it at the scene's name; gives the path that must stay as it is, or nothing when the
  // effective user cannot set it up.
  std::function<std::optional<fs::path>(TScene& scene)> Place;
  std::string Refusal;
};

void PrintTo(const TOccupant& occupant, std::ostream* out) { *out << occupant.Title; }

// The user's own file elsewhere, which a link at the name would lead the job into.
fs::path PutLetter(const TScene& scene) {
  const fs::path letter = scene.Directory / "letter.txt";
  PutFile(letter, "a letter\n", 0644);
  return letter;
}

std::vector<TOccupant> Occupants() {
  const auto fifo = [](TScene& scene) -> std::optional<fs::path> {
    EXPECT_EQ(::mkfifo(scene.Name.c_str(), 0600), 0) << std::strerror(errno);
    return scene.Name;
  };
  return {
      {"FifoWithoutReader", fifo, "keine reguläre Datei"},
      {"FifoWithReader",
       [fifo](TScene& scene) {
         const auto watched = fifo(scene);
         scene.Reader = ::open(scene.Name.c_str(), O_RDONLY | O_NONBLOCK);
         EXPECT_GE(scene.Reader, 0) << std::strerror(errno);
         return watched;
       },
       "keine reguläre Datei"},
      {"AnotherUsersOpenFile",
       [](TScene& scene) -> std::optional<fs::path> {
         PutFile(scene.Name, "another user's trap\n", 0666);
         if (::geteuid() == kOtherUser || ::chown(scene.Name.c_str(), kOtherUser, kOtherUser) != 0) {
           return std::nullopt;
         }
         return scene.Name;
       },
       "gehört einem anderen Benutzer"},
      {"HardLinkToOwnFile",
       [](TScene& scene) -> std::optional<fs::path> {
         const fs::path letter = PutLetter(scene);
         fs::create_hard_link(letter, scene.Name);
         return letter;
       },
       "hat weitere Verweise (harter Link)"},
      {"SymbolicLinkToOwnFile",
       [](TScene& scene) -> std::optional<fs::path> {
         const fs::path letter = PutLetter(scene);
         fs::create_symlink(letter, scene.Name);
         return letter;
       },
       "E/A-Fehler 40: Zu viele symbolische Verknüpfungen"},
      {"Directory",
       [](TScene& scene) -> std::optional<fs::path> {
         fs::create_directory(scene.Name);
         return scene.Name;
       },
       "keine reguläre Datei"},
      {"MissingDirectory",
       [](TScene& scene) -> std::optional<fs::path> {
         scene.Name = scene.Directory / "missing" / scene.Name.filename();
         return scene.Directory / "missing";
       },
       "E/A-Fehler 2: Datei oder Verzeichnis nicht gefunden"},
  };
}

class JobFileRefusal : public ::testing::TestWithParam<TOccupant> {};

TEST_P(JobFileRefusal, RaisesTheReasonAndLeavesTheOccupantAlone) {
  TScene scene;
  const std::optional<fs::path> watched = GetParam().Place(scene);
  if (!watched) {
    GTEST_SKIP() << "the effective user cannot set this up";
  }
  const TState before = StateOf(*watched);
  const std::size_t descriptors = OpenDescriptors();
  TJobFile file;
  EXPECT_EQ(RefusalOf(file, scene.Name), GetParam().Refusal);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(StateOf(*watched), before);
  // A server refuses again and again; no refusal may keep a descriptor.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(WhatSitsAtTheName, JobFileRefusal, ::testing::ValuesIn(Occupants()),
                         [](const ::testing::TestParamInfo<TOccupant>& info) { return info.param.Title; });

}  // namespace
}  // namespace vantrel
