// The interactive console: a full-screen two-panel host in the terminal. The left panel
// shows the local file system from the current folder; the right one is the plug-in's
// layout panel, opened from its disk menu at start. The plug-in is loaded, driven and
// unloaded (its settings saved) exactly as by the command line.
#pragma once

#include <ostream>
#include <string>

namespace host::console {

// Runs the console with the plug-in module at `plugin_path` until the person quits (F10).
// Returns the exit status; a reason goes to `err` when the console cannot start.
int run_console(const std::string& plugin_path, std::ostream& err);

}  // namespace host::console
