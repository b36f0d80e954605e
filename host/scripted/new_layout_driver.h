// Starting a new layout that continues the disc in a recorder, as a user does it: the
// plug-ins-menu entry "new layout", then its dialog answered with the recorder's line
// selected and "continue the last session" ticked. Shared by the commands that work on a
// disc's next session.
#pragma once

#include <string>
#include <vector>

#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"

namespace host {

struct ContinueOutcome {
  bool dialog_answered = false;        // the dialog was shown and confirmed
  std::vector<std::string> warnings;   // the plug-in's warnings while it read the disc, as text
  // Entries of the disc the plug-in left out, one line each as its box names them ("PATH:
  // reason"): the layout holds the rest.
  std::vector<std::string> left_out;
  std::string problem;                 // why the dialog was not confirmed; empty when it was
};

// Runs the plug-in's new layout from its plug-ins menu and answers its dialog for recorder
// `drive` (0 is the first) with "continue" ticked. A recorder the dialog does not list is
// not chosen: the dialog is left with Esc and the problem names the recorders there are.
ContinueOutcome continue_disc_layout(PluginHost& host, BatchFrontEnd& front_end, int drive);

}  // namespace host
