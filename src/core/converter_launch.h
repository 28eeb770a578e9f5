// How the converter is started after a job: the plan, in the Windows and the POSIX form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The job file name with the extension of its file name part replaced by ".PDF" (added when
// it has none). Delimiters are the characters that end a directory part.
std::string OutputName(std::string_view job_file_name, std::string_view delimiters);

// The extension of the upper-cased program's file name part, dot included; empty when none.
std::string ProgramExtension(std::string_view program, std::string_view delimiters);

struct TLaunchPlan {
  std::string Program;                 // what is started
  std::vector<std::string> Arguments;  // POSIX: the argument vector after the program
  std::string Parameters;              // as logged; on Windows also what the shell is given
  std::vector<std::string> StatusLines;
};

// Windows: the program upper-cased; a batch file or a program without extension runs
// through the command interpreter with " /C " and its own path before the parameters.
TLaunchPlan PlanLaunchWindows(std::string_view program_text, std::string_view job_file_name, std::string_view comspec);

// POSIX: the program as written (found on PATH when it has no directory part), started
// directly with the job file and the output name as two arguments; no shell is involved.
TLaunchPlan PlanLaunchPosix(std::string_view program_text, std::string_view job_file_name);

}  // namespace vantrel
