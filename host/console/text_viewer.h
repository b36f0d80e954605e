// A full-screen viewer of lines of text: the help viewer (topics, the names of other topics
// as links between them, Backspace back to the topic before) and the viewer of local files.
#pragma once

#include <string>
#include <vector>

#include "host/core/help_file.h"

namespace host::console {

// Shows topic `topic` of `help` (its "Contents" when empty or missing) until Esc or F10.
// Tab and Shift+Tab move between the links of the screen, Enter follows one, Backspace goes
// back; arrows, PgUp/PgDn, Home/End scroll.
void run_help_viewer(const HelpFile& help, const std::string& topic);

// Shows the file at `path` (its first megabyte) until Esc, F3 or F10.
void run_file_viewer(const std::string& path);

}  // namespace host::console
