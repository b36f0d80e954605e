// Running another program (the user's pager or editor) in the foreground and waiting for
// it. Arguments go straight to the program, never through a shell, so a file name is
// always one argument whatever characters it holds.
#pragma once

#include <string>
#include <vector>

namespace host {

// Runs `argv` (argv[0] searched on PATH) with this process's standard streams and waits
// for it to end. While it runs, Ctrl-C and Ctrl-\ reach only the program. Returns true
// when it was started (whatever its exit status); false with a reason in *error when it
// could not be.
bool run_program(const std::vector<std::string>& argv, std::string* error);

// The command in environment variable `variable` split at blanks (no quoting), or
// `fallback` when the variable is unset or blank.
std::vector<std::string> command_from_environment(const char* variable, const char* fallback);

// `path` made safe to pass as an argument: one starting with '-' gets "./" in front, so no
// program takes it for an option.
std::string path_argument(const std::string& path);

}  // namespace host
