// The command line of another program (the user's pager or editor) that a file is shown
// or changed with; platform/process.h runs it.
#pragma once

#include <string>
#include <vector>

namespace host {

// The command in environment variable `variable` split at blanks (no quoting), or
// `fallback` when the variable is unset or blank.
std::vector<std::string> command_from_environment(const char* variable, const char* fallback);

// `path` made safe to pass as an argument: one starting with '-' gets "./" in front, so no
// program takes it for an option.
std::string path_argument(const std::string& path);

}  // namespace host
