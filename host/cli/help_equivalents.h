// The plug-in's help speaks of the panel: its keys and the check boxes of its dialogs.
// Shown by the command line, each such phrase gets the option that does the same there.
#pragma once

#include <string>

namespace host {

// `text` (a help topic) with the command line's equivalent added after each phrase that
// names a panel key or a dialog option the command line has an option for. The plug-in's
// own words are kept.
std::string with_command_line_equivalents(const std::string& text);

}  // namespace host
