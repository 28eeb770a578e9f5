// Converter launch plans.
#include "core/converter_launch.h"

#include "core/letter_case.h"

namespace vantrel {

namespace {

// Works out what to start for a finished job and what to log about it, without starting anything.
// Both planners derive the PDF name from the job file name through OutputName and end with the
// same status block; they differ in how program and parameters are put together.
std::size_t FileNameStart(std::string_view path, std::string_view delimiters) {
  const std::size_t last = path.find_last_of(delimiters);
  return last == std::string_view::npos ? 0 : last + 1;
}

// A dot in a directory part does not count: /jobs.d/job1 has no extension. The path's size stands
// for none, so callers can cut there without a special case.
std::size_t ExtensionStart(std::string_view path, std::string_view delimiters) {
  const std::size_t dot = path.rfind('.');
  return (dot == std::string_view::npos || dot < FileNameStart(path, delimiters)) ? path.size() : dot;
}

std::vector<std::string> RunBlock(const std::string& program, const std::string& parameters) {
  return {"===================Run Programm======================", "Programm :" + program, "Parameter:" + parameters};
}

}  // namespace

// Only the last extension goes: job.001.prn becomes job.001.PDF.
std::string OutputName(std::string_view job_file_name, std::string_view delimiters) {
  return std::string(job_file_name.substr(0, ExtensionStart(job_file_name, delimiters))) + ".PDF";
}

std::string ProgramExtension(std::string_view program, std::string_view delimiters) {
  const std::string upper = UpperCaseAZ(program);
  return upper.substr(ExtensionStart(upper, delimiters));
}

TLaunchPlan PlanLaunchWindows(std::string_view program_text, std::string_view job_file_name, std::string_view comspec) {
  // The colon ends a directory part too, as in C:job.prn.
  constexpr std::string_view delimiters = "\\:";
  TLaunchPlan plan;
  plan.Program = UpperCaseAZ(program_text);
  plan.Parameters = std::string(job_file_name) + " " + OutputName(job_file_name, delimiters);
  const std::string extension = ProgramExtension(plan.Program, delimiters);
  // The program's path must move into the parameters before comspec takes its place: CONV.BAT with
  // a.prn gives " /C CONV.BAT a.prn a.PDF".
  if (extension.empty() || extension == ".BAT") {
    plan.Parameters = " /C " + plan.Program + " " + plan.Parameters;
    plan.Program = std::string(comspec);
  }
  plan.StatusLines = RunBlock(plan.Program, plan.Parameters);
  return plan;
}

TLaunchPlan PlanLaunchPosix(std::string_view program_text, std::string_view job_file_name,
                            std::vector<std::string> job_environment) {
  TLaunchPlan plan;
  plan.Environment = std::move(job_environment);
  plan.Program = std::string(program_text);
  plan.Arguments = {std::string(job_file_name), OutputName(job_file_name, "/")};
  // This joined text is for the log; a job name with a blank stays one argument in Arguments.
  plan.Parameters = plan.Arguments[0] + " " + plan.Arguments[1];
  plan.StatusLines = RunBlock(plan.Program, plan.Parameters);
  return plan;
}

}  // namespace vantrel
