// The command line's `burn`: writes local files and folders as an ISO 9660 image with a
// Joliet supplement onto the disc in a recorder, as a user of the file manager does: a
// layout panel of the plug-in, the PATHs copied in, the write key, and the write dialog
// answered with recorder line N ticked instead of the image file.
//
//   burn [-d N] [--continue | --new-session] [--speed N | --max-speed] [--test] [--finalize]
//        [--no-mode2] [--no-burnfree] [--force-erase] [--no-eject] [image options] [--] PATH...
//
// With --continue the layout first continues the disc in recorder N (the new-layout
// dialog answered with "continue" ticked, as ls --disc does), the PATHs go in on top, and
// the burn writes the disc's next session. Onto a disc that holds sessions, a burn without
// --continue writes a session of its own, which hides their files, only with --new-session.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli/image_command.h"
#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/prompt_policy.h"

namespace host {

struct BurnOptions {
  ImageOptions image;     // the layout and its image (output unused)
  int recorder = 0;       // -d N: the recorder's number, as the plug-in counts them
  int speed = 0;          // --speed N (1 to 99); 0: the highest (--max-speed)
  bool test = false;      // a test write: the laser stays off
  bool finalize = false;  // close the disc: no session can follow
  bool mode2 = true;      // Mode 2 Form 1 (XA) sectors
  bool burnfree = true;   // buffer underrun protection
  bool force_erase = false;  // erase a written CD-RW first
  bool eject = true;
  bool continue_disc = false;  // start from the disc's last session; burn the next one
  bool new_session = false;    // a disc's earlier sessions may be hidden by a session of its own
  bool verify = false;         // read the session back after the burn and compare it
};

// Reads burn's arguments. False with the problem in *error for an unknown option, an
// option without its value, a speed that is not 1 to 99, --speed with --max-speed, a bad
// -d, --continue with --new-session or with --force-erase (the erase would take the files
// the next session refers to), or no PATH (a burn of nothing is refused). After "--" every
// argument is a PATH.
bool parse_burn_arguments(const std::vector<std::string>& args, BurnOptions* options,
                          std::string* error);

// Answers the write dialog from `options`: recorder line N (item 5 + N) ticked and the
// image-file check box (item 9) not, the image's options as image answers them, the speed
// (item 18) and the recording's check boxes (items 19 to 25); returns the write button.
// No value, with the reason in *problem, when recorder line N is no radio button or an
// item is not of the type expected.
std::optional<int> answer_burn_dialog(const DialogRequest& request, const BurnOptions& options,
                                      std::string* problem);

// Runs burn with the plug-in loaded in `host` and the recorder's name `recorder_name` for
// the last line. `terminal` is where --on-clash=ask asks, as for image. The disc check's
// questions (a closed disc, too little space: insert another disc, then OK) are asked of
// `disc_questions`, and answered Cancel when it is null.
// Ctrl+C while the plug-in burns is its Esc (interrupt_as_esc.h). Exit statuses as image:
// kExitUsage when a PATH does not exist; kExitFailed when nothing was burnt (a failure, a
// cancel, Ctrl+C, a question given up, every PATH left out; with --continue also a disc
// that cannot be continued: blank, closed, or not read whole); kExitPartial when burnt
// without something; kExitUsage when the disc holds sessions and neither --continue nor
// --new-session said what becomes of their files (nothing is written); else kExitDone.
int run_burn(PluginHost& host, const BurnOptions& options, const std::string& recorder_name,
             BatchFrontEnd& front_end, std::ostream& err, const TerminalQuestion& terminal,
             const TerminalQuestion& disc_questions);

}  // namespace host
