// How the command line answers the questions the plug-in asks while files are copied in:
// a box for a name that is taken in the layout (buttons overwrite, overwrite all, rename,
// skip, cancel), a box for a name that is too long or not allowed (rename, skip, cancel),
// and the input dialog for a new name that follows a rename answer.
//
// The boxes are recognised by their buttons, compared with the plug-in's own texts from
// its language file (messages 80 to 85), so that any language works; the new-name dialog
// by its prompt (message 83), its edit field (item 2) and its OK button (item 4).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host/core/front_end.h"
#include "host/core/language_file.h"

namespace host {

enum class ClashPolicy { kSkip, kOverwrite, kRename, kAsk };

// "skip", "overwrite", "rename" or "ask"; false for anything else.
bool parse_clash_policy(std::string_view text, ClashPolicy* policy);

// The plug-in's texts the questions are recognised by.
struct PromptTexts {
  std::string rename, skip, cancel, new_name_prompt, overwrite, overwrite_all, skip_all;

  // Messages 80 (rename), 81 (skip), 82 (cancel), 83 (new-name prompt), 84 (overwrite),
  // 85 (overwrite all) and 140 (skip all) of `language`.
  static PromptTexts from_language(const LanguageFile& language);
};

enum class BoxKind {
  kClash,  // buttons: overwrite, overwrite all, rename, skip, [skip all,] cancel
  kName,   // buttons: rename, skip, cancel
  kOther,
};

// Which question `box` is, by its buttons (all of them, in order).
BoxKind classify_box(const MessageBox& box, const PromptTexts& texts);

// Whether `request` is the new-name dialog: item 1 is the prompt text, item 2 an edit
// field, item 4 a button.
bool is_new_name_dialog(const DialogRequest& request, const PromptTexts& texts);

// The `attempt`-th new name (from 1) for a file called `old_name`: "~N" put before the
// extension ("report~1.txt", "notes~2"; a leading dot does not start an extension). For a
// name that was refused as too long or not allowed (`refused` true) the characters
// * / \ : ; ? " < > | and control characters become "_" first. Every new name fits the
// 64 UTF-16 units of a long name: the stem is cut to make room for the number, and the
// extension (up to 16 units) is kept whole.
std::string derived_name(const std::string& old_name, int attempt, bool refused);

// Asks the person at the terminal: shows `context` (the question, unless it is already on
// the screen) and `prompt`, returns the line typed, or no value at the end of input.
using TerminalQuestion = std::function<std::optional<std::string>(const std::string& context,
                                                                  const std::string& prompt)>;

// The terminal of this process (/dev/tty) as a TerminalQuestion; null when the process has
// none. The context is shown only when standard error is not that terminal.
TerminalQuestion controlling_terminal_question();

// Asks the person at `ask` which button of `box` to press: shows the box, takes a button's
// number or the start of its text, and asks again for anything else. -1 (Esc) at the end
// of input.
int ask_button(const MessageBox& box, const TerminalQuestion& ask);

// Answers the boxes and dialogs of one copy operation by a policy:
// - skip: the skip button;
// - overwrite: the overwrite button; a box without one (a name not allowed): skip;
// - rename: the rename button, then a new name (derived_name) in the dialog, with the next
//   attempt when a question about the same entry comes back (the new name taken, or not
//   allowed); after 9 attempts at one entry: skip;
// - ask: the person at the terminal chooses (button number, or the start of its text) and
//   types the new name; without a terminal, skip, with a note.
// Under every policy but ask (with a terminal), a box that is not one of the questions is
// answered Esc with a note, and so is a dialog that is not the new-name dialog.
class PromptAnswerer {
 public:
  // Notes go to `notes`; `ask` is the terminal (null: none), used by the ask policy only.
  PromptAnswerer(ClashPolicy policy, PromptTexts texts, std::ostream& notes, TerminalQuestion ask);

  // The button for `box` (index, -1 for Esc). For BatchFrontEnd::set_message_answer.
  int answer_box(const MessageBox& box);
  // The item closing `request` (no value: Esc); may write the new name into item 2. For
  // BatchFrontEnd::set_dialog_answer.
  std::optional<int> answer_dialog(const DialogRequest& request);

  // How many answers left something out so far: skip, cancel, or Esc to a question or to
  // a box not recognised.
  int left_out() const { return left_out_; }

 private:
  int policy_answer(const MessageBox& box, BoxKind kind);
  int ask_terminal(const MessageBox& box);
  std::optional<std::string> ask_new_name(const std::string& old_name, const std::string& proposal);
  void note(const std::string& text);

  ClashPolicy policy_;
  PromptTexts texts_;
  std::ostream& notes_;
  TerminalQuestion ask_;
  int left_out_ = 0;
  // The question answered last (what it is about, and its kind), whether the answer was
  // rename, and how many renames that entry has had.
  std::string last_subject_;
  BoxKind last_kind_ = BoxKind::kOther;
  bool renaming_ = false;
  int attempt_ = 0;
};

}  // namespace host
