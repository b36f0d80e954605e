// The command line's front end, for scripts and for people at a terminal. Everything it
// draws goes to one stream (standard error), so that standard output carries only the
// command's results.
//
// - A box with buttons is printed in full (title, lines, buttons, the help command for its
//   topic) and answered by policy: a single button is pressed; with more, the answer
//   function the command set decides (default: Esc).
// - A box without buttons is progress. It is shown as one line (its non-empty lines
//   joined, or the command's own text for it), cut to the terminal's width for display,
//   and redrawn at most 5 times a second in place on a terminal, or at most once every 3
//   seconds as plain lines otherwise (a line equal to the last one printed is left out). A box of
//   another stage than the last one drawn (by default: another title; a command may tell
//   stages apart by more) is drawn at once. The latest progress not yet drawn is drawn before
//   any other output (flush_progress) and at the end (finish).
// - A dialog is printed, then answered by the command's answer function; without one, or
//   when the function leaves it unanswered, with Esc. The answer is printed after it, with
//   the text of each edit field and the state of each check box and radio button that the
//   answer changed.
// - An observer the command sets sees every box with buttons and the answer it got.
// - Quiet: no progress, and a dialog the command answered is not printed; boxes with
//   buttons and dialogs left unanswered (Esc) still are. A command may have a box with
//   buttons printed as one line of its choice instead (set_box_line).
// - Restoring a saved screen clears the progress line from a terminal.
// - The viewer and editor are $PAGER and $EDITOR (else less and vi), run on the file.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "host/core/front_end.h"

namespace host {

class BatchFrontEnd : public FrontEnd {
 public:
  struct Options {
    bool terminal = false;            // the stream is a terminal: redraw progress in place
    std::function<int()> width;       // the terminal's width in columns; unset: no cut
    std::function<uint64_t()> clock;  // monotonic milliseconds; unset: the system's
    std::string help_command = "ortolan help";  // how a user reads a help topic
    bool quiet = false;
  };
  // Options for standard error as it is now (terminal or not, its width, the clock).
  static Options for_stderr();

  BatchFrontEnd(std::ostream& out, Options options);
  ~BatchFrontEnd() override;  // finish()

  // How boxes with more than one button are answered (index, or -1 for Esc).
  void set_message_answer(std::function<int(const MessageBox&)> answer);
  // How dialogs are answered (closing item, or -1 for Esc); no value, or no function:
  // Esc.
  void set_dialog_answer(std::function<std::optional<int>(const DialogRequest&)> answer);
  // Called after each box with buttons has been answered, with the answer (-1 for Esc).
  void set_box_observer(std::function<void(const MessageBox&, int answer)> observer);
  // The text of a progress box's line, instead of its lines joined; an empty text: the
  // lines joined. Null: always the lines joined.
  void set_progress_text(std::function<std::string(const MessageBox&)> text) {
    progress_text_ = std::move(text);
  }
  // The stage a progress box belongs to; a box of another stage than the last one drawn is
  // drawn at once. Null: its title.
  void set_progress_stage(std::function<std::string(const MessageBox&)> stage) {
    progress_stage_ = std::move(stage);
  }
  // Boxes with buttons printed as the line this function gives for the box and its answer
  // (-1: Esc), after the answer and without it; an empty line prints nothing, no value
  // prints the box in full. Set it only when no person is asked at the terminal: the box
  // comes after its answer. Null (default): every box in full, before its answer.
  void set_box_line(std::function<std::optional<std::string>(const MessageBox&, int)> line) {
    box_line_ = std::move(line);
  }
  // How a user reads a help topic: the command before the topic's name.
  void set_help_command(std::string command) { options_.help_command = std::move(command); }
  // Quiet, as above, from now on.
  void set_quiet(bool quiet) { options_.quiet = quiet; }

  // Sets the three functions above for the life of the object; unsets them at its end.
  class ScopedAnswers {
   public:
    ScopedAnswers(BatchFrontEnd& front_end, std::function<int(const MessageBox&)> message,
                  std::function<std::optional<int>(const DialogRequest&)> dialog,
                  std::function<void(const MessageBox&, int)> observer);
    ~ScopedAnswers();
    ScopedAnswers(const ScopedAnswers&) = delete;
    ScopedAnswers& operator=(const ScopedAnswers&) = delete;

   private:
    BatchFrontEnd& front_end_;
  };

  // Draws the latest progress not yet drawn and ends the progress line, so that other
  // output starts on a line of its own. Call before writing anything else.
  void flush_progress();
  // Same, at the end of the run.
  void finish() { flush_progress(); }

  // A progress box as one line: its non-empty, non-separator lines joined by two spaces,
  // made printable and cut to `width` - 1 characters with "..." (0: no cut).
  static std::string progress_line(const MessageBox& box, int width);

  // A box as one line for a list of what went wrong: its detail line (the line after the
  // message, "PATH: reason"), with the message as the reason when the detail is a bare
  // name; without a detail, the message. Made printable.
  static std::string item_line(const MessageBox& box);

  int message(const MessageBox& box) override;
  int dialog(const DialogRequest& request) override;
  ScreenHandle save_screen() override;
  void restore_screen(ScreenHandle screen) override;
  int view(const std::string& path, bool modal) override;
  int edit(const std::string& path) override;

 private:
  uint64_t now() const;
  void show_progress(const MessageBox& box);
  void draw_pending(uint64_t now);
  void print_box(const MessageBox& box);
  void print_dialog(std::ostream& out, const DialogRequest& request);
  int run_on_file(const char* variable, const char* fallback, const std::string& path);

  std::ostream& out_;
  Options options_;
  std::function<int(const MessageBox&)> message_answer_;
  std::function<std::optional<int>(const DialogRequest&)> dialog_answer_;
  std::function<void(const MessageBox&, int)> box_observer_;
  std::function<std::string(const MessageBox&)> progress_text_;
  std::function<std::string(const MessageBox&)> progress_stage_;
  std::function<std::optional<std::string>(const MessageBox&, int)> box_line_;

  // Progress not drawn yet: the box, rendered only when it is drawn (most never are). The
  // record is kept between boxes so that assigning the next one reuses its storage.
  MessageBox pending_box_;
  bool has_pending_ = false;
  std::string pending_stage_;
  std::optional<uint64_t> last_draw_ms_;
  std::string last_stage_;              // stage of the progress drawn last
  std::string last_line_;               // plain-line mode: the line printed last
  bool line_open_ = false;              // terminal: a progress line is drawn, not ended
  uintptr_t screens_saved_ = 0;
};

}  // namespace host
