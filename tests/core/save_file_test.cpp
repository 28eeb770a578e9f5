// Saving a view: creating, replacing, and the two failures with their texts and reasons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/save_file.h"
#include "test_files.h"

namespace vantrel {
namespace {

using testing::ReadFile;

// Writes real files through TSaveFile and checks both the bytes on disk and the error texts. The
// constructor creates or empties the file, Write adds to it, and Close has to come before reading
// back, because written data may still sit in the buffer.
TEST(SaveFile, ReplacesAnExistingFileWithExactlyWhatWasWritten) {
  const auto path = std::filesystem::temp_directory_path() / "vantrel_save_file_test.txt";
  std::ofstream(path) << "an older and much longer content that must be gone";
  TSaveFile file(path.string());
  file.Write("A\r\n");
  file.Write(std::string(300 * 1024, 'x'));  // more than the buffer holds at once
  file.Write("B\r\n");
  file.Close();
  EXPECT_EQ(ReadFile(path), "A\r\n" + std::string(300 * 1024, 'x') + "B\r\n");
  std::filesystem::remove(path);
}

TEST(SaveFile, NameThatCannotBeCreatedRaisesTheCreateError) {
  try {
    // The constructor itself must raise, so no object exists to write to.
    TSaveFile file("/nonexistent-directory/x.txt");
    FAIL() << "created";
  } catch (const EFCreateError& error) {
    EXPECT_STREQ(
        error.what(),
        "Datei /nonexistent-directory/x.txt kann nicht erstellt werden: Datei oder Verzeichnis nicht gefunden");
  }
}

TEST(SaveFile, FullDeviceRaisesTheWriteError) {
  // This Linux device can be opened, but writing to it fails for lack of space.
  TSaveFile file("/dev/full");
  try {
    file.Write("line\r\n");
    // A text this short may stay buffered, so the error can surface here instead of in Write.
    file.Close();
    FAIL() << "written";
  } catch (const EWriteError& error) {
    EXPECT_STREQ(error.what(), "Stream-Schreibfehler: Kein Platz mehr auf dem Datenträger");
  }
}

}  // namespace
}  // namespace vantrel
