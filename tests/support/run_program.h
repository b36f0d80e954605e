// Runs the host's command line program as a user would, bounded in time.
#pragma once

#include <string>

namespace test_support {

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not exit normally (killed, timed out)
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs `ortolan-host ARGUMENTS` (shell words, quoted by the caller) with `environment`
// (shell assignments, e.g. "A='1' B='2'") and `input` on standard input; at most 120 s.
ProgramRun run_host_program(const std::string& arguments, const std::string& environment = "",
                            const std::string& input = "");

// Runs `program ARGUMENTS` the same way, in `folder` (empty: the current one).
ProgramRun run_program(const std::string& program, const std::string& arguments,
                       const std::string& environment = "", const std::string& input = "",
                       const std::string& folder = "");

// A word quoted for the shell.
std::string shell_quote(const std::string& word);

}  // namespace test_support
