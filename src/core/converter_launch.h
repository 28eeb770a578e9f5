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

// Names of the variables that tell a converter what a job's client asked for (an IPP job's
// copies, pages, paper and colour); they are set only for a job that brings them and are never
// passed on from our own environment.
inline constexpr std::string_view kJobVariablePrefix = "VANTREL_JOB_";

struct TLaunchPlan {
  std::string Program;                   // what is started
  std::vector<std::string> Arguments;    // POSIX: the argument vector after the program
  std::vector<std::string> Environment;  // POSIX: the job's variables, NAME=value
  std::string Parameters;                // as logged; on Windows also what the shell is given
  std::vector<std::string> StatusLines;
};

// Windows: the program upper-cased; a batch file or a program without extension runs
// through the command interpreter with " /C " and its own path before the parameters.
TLaunchPlan PlanLaunchWindows(std::string_view program_text, std::string_view job_file_name, std::string_view comspec);

// POSIX: the program as written (found on PATH when it has no directory part), started
// directly with the job file and the output name as two arguments; no shell is involved. The
// job's variables (NAME=value, names beginning with kJobVariablePrefix) go into its
// environment.
TLaunchPlan PlanLaunchPosix(std::string_view program_text, std::string_view job_file_name,
                            std::vector<std::string> job_environment = {});

}  // namespace vantrel
