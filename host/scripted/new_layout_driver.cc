/*
 * Opens the plug-in through its plug-ins-menu entry and answers the new-layout dialog from
 * callbacks, which run while the plug-in is being opened. The dialog callback recognises the
 * dialog by its item count and title, then answer_dialog checks and sets the items. Boxes are
 * answered with Esc, and their text is sorted into the outcome only once the dialog has been
 * confirmed.
 */
#include "host/scripted/new_layout_driver.h"

#include <cstring>
#include <optional>

#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/plugin_dialogs.h"

namespace host {
namespace {

// The new-layout dialog as the plug-in builds it: its title's message (also the plug-ins-menu
// entry) and the items answered, the check box being "continue the last session".
using plugin_ui::kLeftOutMessage;
using plugin_ui::kDialogRecorderLines;
constexpr int kTitleMessage = plugin_ui::kNewLayoutTitleMessage;
constexpr int kDialogItems = plugin_ui::recorder_dialog::kItems;
constexpr int kConfirmButton = plugin_ui::recorder_dialog::kConfirmButton;
constexpr int kFirstRecorder = plugin_ui::recorder_dialog::kFirstRecorderLine;
constexpr int kContinueBox = plugin_ui::recorder_dialog::kCheckBox;

// Reads up to item 7 without a bounds check, so the caller must have matched the item count first.
// A refusal leaves the items as the plug-in set them.
std::optional<int> answer_dialog(const DialogRequest& request, int drive, std::string* problem) {
  FarDialogItem* items = request.items;
  if (items[kConfirmButton].Type != ITEM_BUTTON || items[kContinueBox].Type != ITEM_CHECK_BOX) {
    *problem = "the new-layout dialog does not have its OK button and check box where expected";
    return std::nullopt;
  }
  int recorders = 0;
  // The count ends at the first item that is no radio button, and at item 6 at the latest, before
  // the check box. With radio buttons at items 3 and 4 only, drive 2 is refused with "recorders 0
  // to 1 were found".
  while (recorders < kDialogRecorderLines && items[kFirstRecorder + recorders].Type == ITEM_RADIO_BUTTON) {
    ++recorders;
  }
  if (drive < 0 || drive >= recorders) {
    *problem = recorders == 0 ? std::string("no recorder was found")
               : recorders == 1 ? "there is no recorder " + std::to_string(drive) + " (only recorder 0 was found)"
                                : "there is no recorder " + std::to_string(drive) + " (recorders 0 to " +
                                      std::to_string(recorders - 1) + " were found)";
    return std::nullopt;
  }
  for (int i = 0; i < recorders; ++i) {
    items[kFirstRecorder + i].Selected = i == drive ? 1 : 0;
    items[kFirstRecorder + i].Focus = i == drive ? 1 : 0;
  }
  items[kContinueBox].Selected = 1;
  return kConfirmButton;
}

}  // namespace

ContinueOutcome continue_disc_layout(PluginHost& host, BatchFrontEnd& front_end, int drive) {
  ContinueOutcome outcome;
  const std::string title = host.language().text(kTitleMessage);
  const std::string left_out_heading = host.language().text(kLeftOutMessage);
  bool seen = false;
  {
    const BatchFrontEnd::ScopedAnswers answers(
        front_end, [](const MessageBox&) { return -1; },
        [&](const DialogRequest& request) -> std::optional<int> {
          // Only the first matching dialog is answered; a second one, or any other dialog, gets
          // Esc. The count is compared before the title, so item 0 exists when it is read.
          if (seen || request.items == nullptr || request.item_count != kDialogItems ||
              item_text(request.items[0]) != title) {
            return std::nullopt;
          }
          seen = true;
          const std::optional<int> answer = answer_dialog(request, drive, &outcome.problem);
          outcome.dialog_answered = answer.has_value();
          return answer;
        },
        [&](const MessageBox& box, int) {
          if (!outcome.dialog_answered) return;
          const std::vector<std::string> body = box.body();
          // An empty heading must not match, or a box with a blank first line would be taken for
          // the list of entries left out.
          if (!left_out_heading.empty() && !body.empty() && body.front() == left_out_heading) {
            for (size_t i = 1; i < body.size(); ++i) outcome.left_out.push_back(printable(body[i]));
          } else if ((box.flags & MESSAGE_WARNING) != 0) {
            // A failure comes in a warning box; a note on what was read (printed already) is
            // none.
            outcome.warnings.push_back(box_text(box));
          }
        });
    const int entry = plugins_menu_index(host, title);
    if (entry >= 0) {
      const PanelHandle opened = host.open_plugin(OPEN_FROM_PLUGINS_MENU, entry);
      if (opened != PANEL_NONE) host.close_plugin(opened);
    }
  }
  front_end.flush_progress();
  // Also reached when the menu has no such entry. A dialog that was recognised but refused keeps
  // the problem answer_dialog wrote.
  if (!seen) {
    outcome.problem = "the plug-in showed no new-layout dialog (\"" + printable(title) +
                      "\") for its plug-ins-menu entry";
  }
  return outcome;
}

}  // namespace host
