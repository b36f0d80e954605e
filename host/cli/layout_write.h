// What the command line's writes share (image, burn): the PATHs copied into a new layout
// panel of the plug-in as ls does, the write key pressed (Ctrl+G; when that shows no write
// dialog, the plug-ins-menu entry whose text is message 48), the write dialog answered, the
// boxes after the write button watched and told apart, and the panel closed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/image_command.h"
#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/layout_copy.h"
#include "host/scripted/layout_listing.h"
#include "host/scripted/prompt_policy.h"
#include "host/scripted/write_outcome.h"

namespace host {

// What happened between pressing the write key and the plug-in's return.
struct WriteWatch {
  bool dialog_seen = false;          // the write dialog was shown
  bool write_pressed = false;        // and closed with its write button
  std::string dialog_problem;        // why it was not answered
  std::vector<MessageBox> failures;  // boxes after the write button that tell of a failure
  bool source_changed = false;       // a box telling that files changed while read
  bool done_seen = false;            // the box telling that the write finished
  std::vector<MessageBox> verify_failed;  // boxes telling that the read-back differs
  bool image_left_out = false;       // the image file itself was in the layout, left out
  // Questions after the write button (a disc to insert and check again) that were not
  // answered with their first button, i.e. given up.
  std::vector<MessageBox> given_up;
};

// How a write answers the plug-in once the write key is pressed.
struct WriteAnswers {
  // The write dialog: the closing item, or no value (Esc) with the reason in *problem.
  std::function<std::optional<int>(const DialogRequest&, std::string* problem)> dialog;
  // A box with several buttons after the write button: the button pressed, -1 for Esc.
  std::function<int(const MessageBox&)> question = [](const MessageBox&) { return -1; };
  // The progress line for a box without buttons after the write button; an empty text:
  // the box's lines joined.
  std::function<std::string(const MessageBox&)> progress_text;
  // The stage of a box without buttons after the write button (BatchFrontEnd's
  // set_progress_stage); null: its title.
  std::function<std::string(const MessageBox&)> progress_stage;
  // Called once, when the write button is pressed.
  std::function<void()> on_write_pressed;
};

class LayoutWrite {
 public:
  // `person_asked`: a person may be asked at the terminal during this write, so boxes are
  // printed in full before their answer even when quiet.
  LayoutWrite(PluginHost& host, const ImageOptions& options, BatchFrontEnd& front_end,
              std::ostream& err, const TerminalQuestion& terminal, bool person_asked);
  ~LayoutWrite();  // closes the panel; takes away what it set in the front end
  LayoutWrite(const LayoutWrite&) = delete;
  LayoutWrite& operator=(const LayoutWrite&) = delete;

  // Opens the layout panel and copies the PATHs in. Returns kExitDone to go on, else the
  // exit status, with the problem printed and `untouched` (what is left as it was) after
  // it: kExitUsage, before anything is opened, when a PATH does not exist; kExitFailed when
  // the panel does not open or every PATH was left out. `before_open`, when given, runs
  // once the PATHs are found and before the panel opens (e.g. to start the layout from a
  // disc); a status other than kExitDone from it ends fill with that status.
  int fill(const std::string& untouched, const std::function<int()>& before_open = nullptr);

  // Presses the write key (then the menu entry) and lets `answers` answer.
  void write(const WriteAnswers& answers);

  // Prints why the write did not finish (no dialog, the dialog not answered, a failure, a
  // question given up) and returns false; true when it reported none of them. A failure
  // for folders nested too deep gets a hint to --no-strict-iso when that was not given.
  bool report_outcome();

  // "ortolan: MESSAGE" on the error stream, after the progress line.
  void error(const std::string& message);
  // Ticks the configuration dialog's Rock Ridge check box as the options ask, and confirms
  // it (the plug-in saves its settings, as after the write dialog). False when --no-rock cannot be had: the plug-in
  // showed no such check box.
  bool set_rock_ridge();

  const WriteWatch& watch() const { return watch_; }
  size_t left_out() const { return left_out_; }
  const LayoutSummary& summary() const { return summary_; }
  uint64_t file_sectors() const { return file_sectors_; }  // the files' data in sectors
  const std::string& dialog_title() const { return title_; }

 private:
  PluginHost& host_;
  const ImageOptions& options_;
  BatchFrontEnd& front_end_;
  std::ostream& err_;
  PromptAnswerer answerer_;
  bool person_asked_;
  std::string title_;
  WriteBoxTexts outcome_texts_;
  PanelHandle panel_ = PANEL_NONE;
  WriteWatch watch_;
  size_t left_out_ = 0;
  int left_out_seen_ = 0;
  LayoutSummary summary_;
  uint64_t file_sectors_ = 0;
};

}  // namespace host
