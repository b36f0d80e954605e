// The program's own command line, and running another program (the user's pager or
// editor) in the foreground.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments the program was started with, after the program's name, as 8-bit text
// (the system's wide command line converted where it has one; `argv` as it is elsewhere).
std::vector<std::string> program_arguments(int argc, char** argv);

// Runs `argv` (argv[0] searched on the system's program path) with this process's standard
// streams and waits for it to end. Arguments reach the program one by one, whatever
// characters they hold, never through a shell. While it runs, Ctrl+C reaches only the
// program. True when it was started (whatever its exit status); false with "cannot run
// NAME: reason" in *error when it could not be.
bool run_program(const std::vector<std::string>& argv, std::string* error);

// The programs used to show and to change a text file when the user names none.
const char* default_viewer();
const char* default_editor();

}  // namespace platform
