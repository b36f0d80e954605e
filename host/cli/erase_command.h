// The command line's `erase`: blanks the CD-RW in a recorder, as a user of the file
// manager does: the plug-ins-menu entry "erase" (message 71), its dialog answered with
// recorder line N ticked and the full-erase check box as asked.
//
//   erase [-d N] [--full]
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"

namespace host {

struct EraseOptions {
  int recorder = 0;   // -d N
  bool full = false;  // the whole disc, not only what makes it count as blank
};

// Reads erase's arguments; false with the problem in *error for anything else.
bool parse_erase_arguments(const std::vector<std::string>& args, EraseOptions* options,
                           std::string* error);

// Answers the erase dialog (8 items, titled `title`): recorder line N (item 3 + N) ticked,
// the full-erase check box (item 7) as asked; returns the confirm button (item 1). No
// value, with the reason in *problem, when it is not that dialog or line N is no recorder.
std::optional<int> answer_erase_dialog(const DialogRequest& request, const std::string& title,
                                       const EraseOptions& options, std::string* problem);

// Runs erase with the plug-in loaded in `host`; `recorder_name` names the recorder in the
// last line. Returns kExitDone when the plug-in erased without a failure box, else
// kExitFailed (the box printed, its text on a line starting "ortolan: the erase failed:").
int run_erase(PluginHost& host, const EraseOptions& options, const std::string& recorder_name,
              BatchFrontEnd& front_end, std::ostream& err);

}  // namespace host
