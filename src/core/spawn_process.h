// Starting a program as a converter is started: no shell, nothing of ours inherited.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel {

// Starts the program (found on PATH when it has no directory part) with the arguments and
// returns its pid once it runs. Standard input and output are /dev/null, standard error is
// the given descriptor; no other descriptor of ours is inherited, the signal mask is empty and
// the signals we change run their defaults. The soft descriptor limit is at most the usual
// 1024, whatever ours is. Its environment is ours without the job's variables (those whose
// names begin with kJobVariablePrefix), followed by job_environment's NAME=value entries.
// Raises Exception with the system's text when it cannot start.
pid_t SpawnProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& job_environment, int standard_error);

}  // namespace vantrel
