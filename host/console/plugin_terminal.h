// The terminal the plug-in reads while the console runs.
//
// The plug-in checks for Esc during its long operations by reading console input events,
// which come from the terminal on standard input. If it read the person's terminal
// directly, it would take (and drop) bytes that ncurses is meant to read, and could set
// the terminal's modes under ncurses' feet. So while the console runs, standard input is a
// pseudo-terminal of the console's own, in raw mode, and ncurses reads the real terminal
// through a descriptor of its own. The console passes each Esc typed during an operation
// through to the pseudo-terminal, where the plug-in's check finds it; every other key stays
// with the console, in order, for when the operation ends.
#pragma once

#include <string>

namespace host::console {

// Moves the real terminal off standard input (returns its new descriptor for ncurses) and
// puts the pseudo-terminal there. Returns -1 with a reason in *error when it cannot; then
// nothing is changed.
int divert_standard_input(std::string* error);

// Puts the real terminal back on standard input (idempotent, also from a signal).
void restore_standard_input();

// Writes one Esc into the pseudo-terminal for the plug-in to read.
void pass_esc_to_plugin();

// While one lives, standard input is the real terminal again (for a program the console
// runs in the foreground, such as the editor).
class RealTerminalOnStandardInput {
 public:
  RealTerminalOnStandardInput();
  ~RealTerminalOnStandardInput();
  RealTerminalOnStandardInput(const RealTerminalOnStandardInput&) = delete;
  RealTerminalOnStandardInput& operator=(const RealTerminalOnStandardInput&) = delete;
};

}  // namespace host::console
