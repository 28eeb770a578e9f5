// Job file names and how the converter is started, in both platform forms.
#include <gtest/gtest.h>

#include "core/converter_launch.h"
#include "core/job_file.h"

namespace vantrel {
namespace {

// Checks the text built on the way from a received job to its conversion. Sender address and port
// make the job file name, and the launch plan derives the output name from it by putting .PDF in
// place of the extension. The Windows form builds one parameter string and may go through a
// command interpreter, whereas the POSIX form keeps separate arguments.
TEST(JobFileName, JoinsTempSenderAndPort) {
  EXPECT_EQ(JobFileName("C:\\TEMP", "192.168.0.5", 9100, '\\'), "C:\\TEMP\\I192.168.0.5P9100.PS");
  EXPECT_EQ(JobFileName("C:\\TEMP\\", "192.168.0.5", 9100, '\\'), "C:\\TEMP\\I192.168.0.5P9100.PS");
  // An empty directory still gets its separator, so the name then begins with it.
  EXPECT_EQ(JobFileName("", "192.168.0.5", 9100, '\\'), "\\I192.168.0.5P9100.PS");
  EXPECT_EQ(JobFileName("/tmp", "127.0.0.1", 9101), "/tmp/I127.0.0.1P9101.PS");
  EXPECT_EQ(JobFileName("/tmp/", "127.0.0.1", 9101), "/tmp/I127.0.0.1P9101.PS");
}

TEST(ConverterLaunch, WindowsFormMatchesTheDefaultExample) {
  // The program path is turned to capitals, while the interpreter and job paths keep their case.
  const TLaunchPlan plan = PlanLaunchWindows("C:\\Programme\\gs\\gs8.51\\bin\\PS2PDF.BAT",
                                             "C:\\TEMP\\I192.168.0.5P9100.PS", "C:\\WINDOWS\\system32\\cmd.exe");
  EXPECT_EQ(plan.StatusLines,
            (std::vector<std::string>{
                "===================Run Programm======================",
                "Programm :C:\\WINDOWS\\system32\\cmd.exe",
                "Parameter: /C C:\\PROGRAMME\\GS\\GS8.51\\BIN\\PS2PDF.BAT C:\\TEMP\\I192.168.0.5P9100.PS "
                "C:\\TEMP\\I192.168.0.5P9100.PDF",
            }));
}

TEST(ConverterLaunch, WindowsFormChoosesTheInterpreterByExtension) {
  struct TCase {
    std::string Program;
    std::string ExpectedProgram;
    // Empty when the program runs directly. Otherwise it begins with a blank, which also shows
    // after "Parameter:" in the status line.
    std::string ExpectedPrefix;  // what comes before the job file in the parameters
  };
  // A .BAT file or a name without extension goes through the interpreter; .exe and .cmd run
  // directly. The dot in gs8.51 belongs to a directory and is no extension.
  const std::vector<TCase> cases{
      {"C:\\Tools\\conv.exe", "C:\\TOOLS\\CONV.EXE", ""},
      {"c:\\tools\\conv.bat", "CMD", " /C C:\\TOOLS\\CONV.BAT "},
      {"gswin32c", "CMD", " /C GSWIN32C "},
      {"C:\\Tools\\conv.cmd", "C:\\TOOLS\\CONV.CMD", ""},
      {"C:\\gs8.51\\ps2pdf", "CMD", " /C C:\\GS8.51\\PS2PDF "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Program);
    const TLaunchPlan plan = PlanLaunchWindows(c.Program, "C:\\TEMP\\I1.2.3.4P9100.PS", "CMD");
    EXPECT_EQ(plan.Program, c.ExpectedProgram);
    EXPECT_EQ(plan.Parameters, c.ExpectedPrefix + "C:\\TEMP\\I1.2.3.4P9100.PS C:\\TEMP\\I1.2.3.4P9100.PDF");
  }
}

TEST(ConverterLaunch, PosixFormPassesTwoArgumentsAndKeepsTheCase) {
  const TLaunchPlan plan = PlanLaunchPosix("/opt/My Tools/ps2pdf", "/tmp/job dir.d/I127.0.0.1P9100.PS");
  EXPECT_EQ(plan.Program, "/opt/My Tools/ps2pdf");
  // The blanks in the paths need no quoting, as each path is an argument of its own. They are
  // joined with a blank for the status line alone.
  EXPECT_EQ(plan.Arguments,
            (std::vector<std::string>{"/tmp/job dir.d/I127.0.0.1P9100.PS", "/tmp/job dir.d/I127.0.0.1P9100.PDF"}));
  EXPECT_EQ(plan.StatusLines,
            (std::vector<std::string>{
                "===================Run Programm======================", "Programm :/opt/My Tools/ps2pdf",
                "Parameter:/tmp/job dir.d/I127.0.0.1P9100.PS /tmp/job dir.d/I127.0.0.1P9100.PDF"}));
}

TEST(ConverterLaunch, OutputNameReplacesOnlyTheFileNameExtension) {
  EXPECT_EQ(OutputName("/tmp/I127.0.0.1P9100.PS", "/"), "/tmp/I127.0.0.1P9100.PDF");
  // A dot in the directory must not be taken for the extension; without one in the file name, .PDF
  // is appended.
  EXPECT_EQ(OutputName("/tmp.d/job", "/"), "/tmp.d/job.PDF");
  // The second parameter is a set of separators: here a backslash or a colon ends the directory
  // part.
  EXPECT_EQ(OutputName("C:\\a.b\\job", "\\:"), "C:\\a.b\\job.PDF");
  EXPECT_EQ(ProgramExtension("c:\\tools\\conv.bat", "\\:"), ".BAT");
  EXPECT_EQ(ProgramExtension("/usr/bin/ps2pdf", "/"), "");
}

}  // namespace
}  // namespace vantrel
