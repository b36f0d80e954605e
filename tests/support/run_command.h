// Runs other programs (the independent image readers) for tests and keeps what they say.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct CommandRun {
  std::string command;   // the command line as run, for failure messages
  int exit_status = -1;  // -1 when it did not exit normally (killed, timed out)
  std::string output;    // standard output and standard error, interleaved
};

// Runs `argv` (argv[0] looked up on PATH) with the shell assignments `environment`
// (e.g. "LC_ALL=C.UTF-8") before it, standard input empty, for at most 120 s.
CommandRun run_command(const std::vector<std::string>& argv, const std::string& environment = "");

// Whether a program called `name` is on PATH.
bool program_on_path(const std::string& name);

// The run in a few lines for a failure message: the command, its exit status and output.
std::string describe(const CommandRun& run);

}  // namespace test_support
