/*
 * Parses a burn's arguments into BurnOptions, fills a layout with the files, and has the plug-in
 * write it to a recorder while answering the plug-in's dialogs and questions. Parsing comes first
 * and needs no plug-in; run_burn then works in two stages on one LayoutWrite, filling it (from the
 * disc's last session with --continue) and writing it. During the write the plug-in calls back:
 * answer_burn_dialog sets the dialog's items, and the question callback decides about the disc.
 * What those callbacks and the layout's watch recorded is turned into messages and an exit status
 * after the write has returned.
 */
#include "host/cli/burn_command.h"

#include <cstring>

#include "host/cli/arguments.h"
#include "host/cli/burn_progress.h"
#include "host/cli/exit_status.h"
#include "host/cli/layout_write.h"
#include "host/cli/recorder_choice.h"
#include "host/core/terminal_text.h"
#include "host/scripted/interrupt_as_esc.h"
#include "host/scripted/new_layout_driver.h"
#include "host/scripted/plugin_dialogs.h"

namespace host {
namespace {

// The write dialog's items that a burn answers, and the messages it looks for.
using namespace plugin_ui;
using namespace plugin_ui::write_dialog;
constexpr int kRecorderLines = kDialogRecorderLines;

constexpr int kHighestSpeed = 99;  // the speed field holds two digits

// The digits are checked before std::stoi because it throws on text without a number and ignores
// trailing letters; the limit of two characters also rules out overflow. "08" gives 8, while "0"
// and "00" pass the digit check and fail the range check. That refusal matters because a speed of
// 0 in BurnOptions stands for the highest speed.
bool parse_speed(const std::string& text, int* speed) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *speed = std::stoi(text);
  return *speed >= 1 && *speed <= kHighestSpeed;
}

// Starts the layout from the last session of the disc in the chosen recorder. kExitDone to
// go on; kExitFailed, with the reason said, when the disc cannot be continued. A disc read
// only in part is refused too: its next session would leave out what was not read.
// Entries of the disc the plug-in could not read are named, and the burn goes on without
// them (*left_out counts them).
int continue_disc(PluginHost& host, const BurnOptions& options, const std::string& recorder_name,
                  BatchFrontEnd& front_end, LayoutWrite& layout, size_t* left_out) {
  const ContinueOutcome continued = continue_disc_layout(host, front_end, options.recorder);
  if (!continued.dialog_answered) {
    layout.error(continued.problem + "; nothing was written");
    return kExitFailed;
  }
  // Entries left out are tolerated, but a single warning refuses the disc, whatever its text. The
  // count is set just on this path, so the caller's value must start at 0.
  if (continued.warnings.empty()) {
    for (const std::string& entry : continued.left_out) layout.error("left out from the disc: " + entry);
    *left_out = continued.left_out.size();
    return kExitDone;
  }
  // The warning is recognised by the plug-in's own message text in the language loaded. An empty
  // text has to be excluded, since find("") matches at position 0 and would make any warning look
  // like a blank disc.
  const std::string no_contents = host.language().text(kNoTableOfContentsMessage);
  for (const std::string& warning : continued.warnings) {
    if (!no_contents.empty() && warning.find(no_contents) != std::string::npos) {
      layout.error("the disc in " + recorder_name +
                   " has no session to continue (it is blank, or its table of contents cannot "
                   "be read); nothing was written. burn without --continue writes a blank "
                   "disc's first session");
    } else {
      layout.error("the disc in " + recorder_name + " cannot be continued: " + warning +
                   "; nothing was written");
    }
  }
  return kExitFailed;
}

// Whether one of `boxes` holds the text of message `id`.
bool any_box_says(PluginHost& host, const std::vector<MessageBox>& boxes, int id) {
  const std::string text = host.language().text(id);
  for (const MessageBox& box : boxes) {
    if (!text.empty() && box_text(box).find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether the write stopped at the disc check because the disc is closed.
bool stopped_at_closed_disc(PluginHost& host, const WriteWatch& watch) {
  // The two messages are looked for in different lists: one among the questions given up, the
  // other among the failures.
  return any_box_says(host, watch.given_up, kDiscClosedMessage) ||
         any_box_says(host, watch.failures, kContinuedDiscClosedMessage);
}

// Whether `box` is the disc check's question before a session of its own hides the disc's
// earlier sessions.
bool is_sessions_question(PluginHost& host, const MessageBox& box) {
  const std::vector<std::string> body = box.body();
  // The emptiness test must come first, because front() on an empty body is undefined. The first
  // body line alone identifies the question.
  return !body.empty() && is_message_line(body.front(), host.language().text(kDiscHoldsSessionsMessage));
}

}  // namespace

bool parse_burn_arguments(const std::vector<std::string>& args, BurnOptions* options,
                          std::string* error) {
  bool options_done = false;
  bool max_speed = false;
  // Each row names a switch, the field it sets and the value stored, so a "--no-" switch stores
  // false in a field whose default is true. Repeating a switch changes nothing.
  const struct {
    const char* name;
    bool BurnOptions::*flag;
    bool value;
  } switches[] = {
      {"--test", &BurnOptions::test, true},
      {"--finalize", &BurnOptions::finalize, true},
      {"--no-mode2", &BurnOptions::mode2, false},
      {"--no-burnfree", &BurnOptions::burnfree, false},
      {"--force-erase", &BurnOptions::force_erase, true},
      {"--no-eject", &BurnOptions::eject, false},
      {"--continue", &BurnOptions::continue_disc, true},
      {"--new-session", &BurnOptions::new_session, true},
      {"--verify", &BurnOptions::verify, true},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (is_operand(arg, options_done)) {
      options->image.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    bool known = false;
    for (const auto& s : switches) {
      if (arg == s.name) {
        options->*s.flag = s.value;
        known = true;
      }
    }
    if (known) continue;
    // The flag is needed just for the conflict check after the loop, which therefore works in
    // either order of the two options. No field is set, as a speed of 0 already means the highest.
    if (arg == "--max-speed") {
      max_speed = true;
      continue;
    }
    // A negative result is a bad image option, with *error left to the callee; a positive one
    // means the argument was taken; 0 lets burn try its own options. The index goes by pointer so
    // that an option's value can be consumed too.
    const int shared = parse_image_option(args, &i, &options->image, error);
    if (shared < 0) return false;
    if (shared > 0) continue;
    std::string value;
    int got = option_value(args, &i, "-d", &value);
    if (got != 0) {
      if (got < 0 || !parse_recorder_number(value, &options->recorder)) {
        *error = "-d needs N, the recorder's number (ortolan info lists them, from 0)";
        return false;
      }
      continue;
    }
    got = option_value(args, &i, "--speed", &value);
    if (got != 0) {
      if (got < 0 || !parse_speed(value, &options->speed)) {
        *error = "--speed needs N, a speed from 1 to 99 (times 150 KiB/s)";
        return false;
      }
      continue;
    }
    *error = "unknown option for burn: " + printable(arg);
    return false;
  }
  // parse_speed never accepts 0, so a speed other than 0 proves that --speed was given.
  if (max_speed && options->speed != 0) {
    *error = "--speed and --max-speed exclude each other";
    return false;
  }
  if (options->continue_disc && options->new_session) {
    *error = "--continue and --new-session exclude each other";
    return false;
  }
  if (options->continue_disc && options->force_erase) {
    *error = "--continue and --force-erase exclude each other: the erase would take the disc's "
             "files that the next session refers to";
    return false;
  }
  if (options->image.paths.empty()) {
    *error = "burn needs PATH, the files and folders to burn";
    return false;
  }
  return true;
}

std::optional<int> answer_burn_dialog(const DialogRequest& request, const BurnOptions& options,
                                      std::string* problem) {
  FarDialogItem* items = request.items;
  // Items are addressed by fixed index, so the types are checked before anything is changed: in a
  // dialog laid out differently, the assignments below would hit the wrong items.
  if (items[kImageFileBox].Type != ITEM_CHECK_BOX) {
    *problem = "item 9 of the write dialog is not the image-file check box";
    return std::nullopt;
  }
  if (items[kSpeed].Type != ITEM_FIXED_EDIT && items[kSpeed].Type != ITEM_EDIT) {
    *problem = "item 18 of the write dialog is not the speed's edit field";
    return std::nullopt;
  }
  // This loop relies on the check boxes from kMaxSpeedBox to kEjectBox having consecutive indexes.
  // The verify box is outside the range and is checked separately below.
  for (int item = kMaxSpeedBox; item <= kEjectBox; ++item) {
    if (items[item].Type != ITEM_CHECK_BOX) {
      *problem = "item " + std::to_string(item) + " of the write dialog is not a check box";
      return std::nullopt;
    }
  }
  // The recorder line last but one and the image's options last: each leaves the items as
  // they were when it refuses.
  if (!tick_recorder_line(request, kFirstRecorderLine, kRecorderLines, options.recorder, problem)) {
    return std::nullopt;
  }
  const std::optional<int> answer = answer_image_options(request, options.image, problem);
  if (!answer) return std::nullopt;
  items[kImageFileBox].Selected = 0;
  if (options.speed != 0) {  // the highest speed leaves the user's speed as it was
    const std::string speed = std::to_string(options.speed);
    // The size plus one copies the terminating zero as well: speed 16 writes '1', '6' and the
    // zero, so nothing of a longer old value is read after it. With speeds up to 99 this is at
    // most three bytes.
    std::memcpy(items[kSpeed].Data, speed.c_str(), speed.size() + 1);
  }
  items[kMaxSpeedBox].Selected = options.speed == 0 ? 1 : 0;
  items[kFinalizeBox].Selected = options.finalize ? 1 : 0;
  items[kBurnFreeBox].Selected = options.burnfree ? 1 : 0;
  items[kForceEraseBox].Selected = options.force_erase ? 1 : 0;
  items[kTestBox].Selected = options.test ? 1 : 0;
  items[kMode2Box].Selected = options.mode2 ? 1 : 0;
  items[kEjectBox].Selected = options.eject ? 1 : 0;
  // The count is tested first so that a dialog with fewer items is not read past its end. A
  // missing box is a refusal only when --verify was asked for; otherwise the burn goes on without
  // it.
  if (request.item_count > kVerifyBox && items[kVerifyBox].Type == ITEM_CHECK_BOX) {
    items[kVerifyBox].Selected = options.verify ? 1 : 0;
  } else if (options.verify) {
    *problem = "the write dialog has no \"verify after writing\" check box (item " +
               std::to_string(kVerifyBox) + ")";
    return std::nullopt;
  }
  return answer;
}

int run_burn(PluginHost& host, const BurnOptions& options, const std::string& recorder_name,
             BatchFrontEnd& front_end, std::ostream& err, const TerminalQuestion& terminal,
             const TerminalQuestion& disc_questions) {
  const std::string untouched = "the disc in " + recorder_name + " is left as it was";
  LayoutWrite layout(host, options.image, front_end, err, terminal, disc_questions != nullptr);
  size_t disc_left_out = 0;
  const int filled = layout.fill(untouched, [&] {
    return options.continue_disc
               ? continue_disc(host, options, recorder_name, front_end, layout, &disc_left_out)
               : kExitDone;
  });
  // Nothing has been sent to the disc yet, so the status of a failed fill is returned as it is.
  if (filled != kExitDone) return filled;

  const BurnProgress progress(host.language().text(kWritingMessage));
  bool interrupted = false;
  bool sessions_refused = false;
  {
    // The scope limits the Ctrl+C handling to the write. Whether it was used must be read before
    // the closing brace destroys the object.
    const InterruptAsEsc interrupt;
    const TerminalQuestion asked = interrupt.around(disc_questions);
    WriteAnswers answers;
    answers.dialog = [&](const DialogRequest& request, std::string* problem) {
      return answer_burn_dialog(request, options, problem);
    };
    answers.progress_text = [&](const MessageBox& box) { return progress.line(box); };
    answers.progress_stage = [&](const MessageBox& box) { return progress.stage(box); };
    answers.question = [&](const MessageBox& box) {
      // The disc's sessions are hidden only when the command line says so.
      if (is_sessions_question(host, box)) {
        // Button 0 goes on and button 1 declines. The refusal is remembered in a flag because the
        // callback can only return a button, and the exit status is chosen after the write.
        if (options.continue_disc || options.new_session) return 0;
        sessions_refused = true;
        return 1;
      }
      // Check again (the first button) only when a person says so; else cancel.
      if (asked) return ask_button(box, asked);
      // Button 1 exists only in a box with at least two buttons; for a box with one, -1 chooses
      // none, so that "check again" is not pressed unattended.
      return box.button_count > 1 ? 1 : -1;
    };
    layout.write(answers);
    interrupted = interrupt.interrupted();
  }

  // The general outcome is reported first; the messages below add what the user can do about
  // particular causes.
  const bool no_failure = layout.report_outcome();
  if (options.continue_disc && stopped_at_closed_disc(host, layout.watch())) {
    layout.error("the disc in " + recorder_name +
                 " is closed: no session can be added to it; nothing was written");
  }
  if (!options.force_erase && any_box_says(host, layout.watch().given_up, kClosedDiscErasableMessage)) {
    layout.error("the disc in " + recorder_name +
                 " is a closed CD-RW: burn --force-erase erases it first");
  }
  // This is tested before the other results, so a refused question gives the usage status and not
  // the general failure.
  if (sessions_refused) {
    layout.error("the disc in " + recorder_name +
                 " holds sessions: --continue keeps the disc's files (the new session refers to "
                 "them), --new-session writes a session of its own (the earlier files are no "
                 "longer shown); nothing was written");
    return kExitUsage;
  }
  // A failed comparison outranks a partial burn: with both, the status is kExitVerifyFailed.
  if (no_failure && !layout.watch().verify_failed.empty()) {
    for (const MessageBox& box : layout.watch().verify_failed) {
      layout.error("the disc was written, but the read-back differs: " + box_text(box));
    }
    return kExitVerifyFailed;
  }
  // Success takes two signs, no failure reported and the plug-in's message that it is done. A
  // write that ends silently counts as failed.
  bool burnt = no_failure && layout.watch().done_seen;
  if (no_failure && !burnt) {
    layout.error("the plug-in reported no failure, but did not say that the disc was written");
  }
  // Ctrl+C does not decide the status by itself: if it came too late and the disc was written, the
  // burn still ends as done or partial.
  if (interrupted) {
    layout.error(burnt ? "Ctrl+C came after the last chance to cancel: the disc was written"
                       : "interrupted by Ctrl+C: the burn was cancelled");
  }
  // Local items and disc entries are added up: 2 files left out plus 1 unreadable disc entry are
  // reported as 3, and a finished burn then returns kExitPartial.
  const size_t left_out = layout.left_out() + disc_left_out;
  if (left_out > 0) {
    layout.error(items_left_out(left_out) + (burnt ? "; the disc was written without them" : ""));
  }
  if (!burnt) return kExitFailed;
  // Quiet drops the summary but not the status. Pending progress is flushed first so that the
  // summary comes after it.
  if (!options.image.quiet) {
    front_end.flush_progress();
    const std::string burnt_onto =
        options.continue_disc ? "Burnt the next session onto the disc in " : "Burnt onto the disc in ";
    err << (options.test ? "Test write to " + recorder_name +
                               " went through; nothing was recorded: "
                         : burnt_onto + recorder_name + ": ")
        << files_in_folders(layout.summary()) << '\n';
  }
  // The condition covers both tests: something left out, or a source that changed, is enough for
  // kExitPartial even though the disc was written.
  return left_out > 0 || layout.watch().source_changed ? kExitPartial : kExitDone;
}

}  // namespace host
