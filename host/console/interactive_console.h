// The interactive two-panel console of this build, for the command line's `panels` (and
// no command at a terminal). Builds without one (Windows) have the batch commands only.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace host {

// Runs the console with the plug-in module's path and returns the exit status; null when
// this build has no console. Reasons why the console cannot start go to `err`.
std::function<int(const std::string& plugin_path)> interactive_console(std::ostream& err);

}  // namespace host
