/*
 * Erases a disc by driving the plug-in's own erase dialog. parse_erase_arguments fills the
 * options; run_erase then finds the plug-ins-menu entry, installs scripted answers and opens the
 * plug-in, whose dialog request comes back to answer_erase_dialog. Variables set by those
 * callbacks tell run_erase afterwards whether the dialog appeared, whether it was confirmed and
 * which failure boxes followed.
 */
#include "host/cli/erase_command.h"

#include <cstring>

#include "host/cli/exit_status.h"
#include "host/cli/layout_write.h"
#include "host/cli/recorder_choice.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/plugin_dialogs.h"

namespace host {
namespace {

// The erase dialog as the plug-in builds it, the check box being "erase the whole disc".
using plugin_ui::kEraseTitleMessage;
using plugin_ui::kErasedMessage;
using plugin_ui::kDialogRecorderLines;
using plugin_ui::recorder_dialog::kConfirmButton;
using plugin_ui::recorder_dialog::kFirstRecorderLine;
constexpr int kEraseDialogItems = plugin_ui::recorder_dialog::kItems;
constexpr int kFullBox = plugin_ui::recorder_dialog::kCheckBox;
}  // namespace

// Options not named in `args` keep the values the caller put in *options. The first argument that
// is not understood ends the parsing, with earlier ones already stored.
bool parse_erase_arguments(const std::vector<std::string>& args, EraseOptions* options,
                           std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--full") {
      options->full = true;
      continue;
    }
    std::string value;
    const int got = option_value(args, &i, "-d", &value);
    if (got != 0) {
      // A negative result is an error for -d itself, while 0 lets the argument fall through to the
      // message for unknown ones.
      if (got < 0 || !parse_recorder_number(value, &options->recorder)) {
        *error = "-d needs N, the recorder's number (ortolan info lists them, from 0)";
        return false;
      }
      continue;
    }
    *error = "erase takes only -d N and --full, not " + printable(args[i]);
    return false;
  }
  return true;
}

std::optional<int> answer_erase_dialog(const DialogRequest& request, const std::string& title,
                                       const EraseOptions& options, std::string* problem) {
  // The count is checked before any item is indexed, and the title makes sure that another dialog
  // of the same size is not confirmed by mistake.
  if (request.items == nullptr || request.item_count != kEraseDialogItems ||
      item_text(request.items[0]) != title) {
    *problem = "a dialog the erase does not expect";
    return std::nullopt;
  }
  FarDialogItem* items = request.items;
  if (items[kConfirmButton].Type != ITEM_BUTTON || items[kFullBox].Type != ITEM_CHECK_BOX) {
    *problem = "the erase dialog's confirm button or full-erase check box is not where expected";
    return std::nullopt;
  }
  // Sets *problem itself when the line cannot be ticked; the confirm button is then not returned,
  // so no other recorder is erased instead.
  if (!tick_recorder_line(request, kFirstRecorderLine, kDialogRecorderLines, options.recorder,
                          problem)) {
    return std::nullopt;
  }
  // Written in both cases, so a tick already in the dialog cannot turn a minimal erase into a full
  // one.
  items[kFullBox].Selected = options.full ? 1 : 0;
  return kConfirmButton;
}

int run_erase(PluginHost& host, const EraseOptions& options, const std::string& recorder_name,
              BatchFrontEnd& front_end, std::ostream& err) {
  const auto error = [&](const std::string& message) {
    front_end.flush_progress();
    err << "ortolan: " << message << '\n';
  };
  const std::string title = host.language().text(kEraseTitleMessage);
  // The same title finds the menu entry and identifies the dialog, so both follow the plug-in's
  // language.
  const int entry = plugins_menu_index(host, title);
  if (entry < 0) {
    error("the plug-in has no plug-ins-menu entry \"" + printable(title) + "\"; nothing was erased");
    return kExitFailed;
  }
  const std::string erased_text = host.language().text(kErasedMessage);
  bool dialog_seen = false;
  bool confirmed = false;
  std::string problem;
  std::vector<MessageBox> failures;
  {
    // The callbacks write to the locals above by reference, so those are declared outside this
    // block and outlive the answers; the outcome is read only after the block ends.
    const BatchFrontEnd::ScopedAnswers answers(
        front_end, [](const MessageBox&) { return -1; },
        [&](const DialogRequest& request) -> std::optional<int> {
          // Only the first dialog is answered; a further one gets no value, so the erase cannot be
          // confirmed twice.
          if (dialog_seen) return std::nullopt;
          dialog_seen = true;
          const std::optional<int> answer = answer_erase_dialog(request, title, options, &problem);
          confirmed = answer.has_value();
          return answer;
        },
        // After the confirm button every box with buttons but the one that says the disc
        // was erased tells of a failure.
        [&](const MessageBox& box, int) {
          const std::vector<std::string> body = box.body();
          const bool erased = !body.empty() && body.front() == erased_text;
          if (confirmed && !erased) failures.push_back(box);
        });
    const PanelHandle opened = host.open_plugin(OPEN_FROM_PLUGINS_MENU, entry);
    // The plug-in may open a panel or none; only a real handle is closed.
    if (opened != PANEL_NONE) host.close_plugin(opened);
  }
  front_end.flush_progress();
  // The order matters: without a dialog `confirmed` is false as well, and `problem` would be empty
  // in the message below.
  if (!dialog_seen) {
    error("the plug-in showed no erase dialog (\"" + printable(title) + "\"); nothing was erased");
    return kExitFailed;
  }
  if (!confirmed) {
    error("the erase dialog was not answered: " + problem);
    return kExitFailed;
  }
  // Prints every collected box before failing, since one erase can report more than one.
  for (const MessageBox& box : failures) error("the erase failed: " + box_text(box));
  if (!failures.empty()) return kExitFailed;
  err << "Erased the disc in " << recorder_name << (options.full ? " (whole disc)" : " (minimal)")
      << '\n';
  return kExitDone;
}

}  // namespace host
