#include "iso/new_layout.h"

#include <new>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "iso/whole_session.h"
#include "recorder/drive_sectors.h"
#include "recorder/recorder_lines.h"
#include "settings/settings.h"
#include "tree/image_tree.h"
#include "ui/dialog_items.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

enum NewLayoutMessage : int {
  MSG_NEW_LAYOUT_TITLE = 78,
  MSG_CONTINUE_SESSION = 88,
};

// Says which entries of the disc the import left out, and why: one line each (the first
// IMPORT_LEFT_OUT_NAMED of them), then how many more there were.
void show_import_left_out() {
  if (import_left_out_count == 0) return;
  std::vector<std::string> texts(import_left_out.begin(), import_left_out.end());
  if (import_left_out_count > texts.size()) {
    texts.push_back("and " + std::to_string(import_left_out_count - texts.size()) + " more");
  }
  std::vector<const char*> lines = {"Ortolan", get_msg(MSG_IMPORT_LEFT_OUT)};
  for (const std::string& text : texts) lines.push_back(text.c_str());
  lines.push_back(get_msg(MSG_OK));
  show_message(MESSAGE_WARNING, "MultisessionNotes", lines.data(), static_cast<int>(lines.size()), 1);
}

// Items 3..6 (the recorder lines) are filled in from the drive table.
constexpr DialogItemLayout LAYOUT[NEW_LAYOUT_DIALOG_ITEMS] = {
    {ITEM_DOUBLE_BOX, 2, 1, 39, 11, 0, MSG_NEW_LAYOUT_TITLE},
    {ITEM_BUTTON, 13, 10, 18, 10, 0, MSG_OK},
    {ITEM_BUTTON, 20, 10, 25, 10, 0, MSG_CANCEL},
    {ITEM_TEXT, 5, 3, 38, 3, 0, -1},
    {ITEM_TEXT, 5, 4, 38, 4, 0, -1},
    {ITEM_TEXT, 5, 5, 38, 5, 0, -1},
    {ITEM_TEXT, 5, 6, 38, 6, 0, -1},
    {ITEM_CHECK_BOX, 5, 8, 38, 8, 0, MSG_CONTINUE_SESSION},
};

}  // namespace

void build_new_layout_dialog(FarDialogItem items[NEW_LAYOUT_DIALOG_ITEMS]) {
  lay_out_dialog(LAYOUT, NEW_LAYOUT_DIALOG_ITEMS, items);
  items[NEW_LAYOUT_ITEM_CONFIRM].DefaultButton = 1;
  // A remembered recorder that is not listed any more preselects none.
  fill_recorder_lines(&items[NEW_LAYOUT_ITEM_FIRST_RECORDER], settings.new_image_drive_n);
  items[NEW_LAYOUT_ITEM_CONTINUE].Selected = settings.continue_session != 0 ? 1 : 0;
}

void start_new_layout() {
  FarDialogItem items[NEW_LAYOUT_DIALOG_ITEMS];
  build_new_layout_dialog(items);
  if (run_dialog(NEW_LAYOUT_DIALOG_WIDTH, NEW_LAYOUT_DIALOG_HEIGHT, "NewDlg", items,
                 NEW_LAYOUT_DIALOG_ITEMS) != NEW_LAYOUT_ITEM_CONFIRM) {
    return;
  }
  const int recorders = listed_recorder_count();
  const int chosen = chosen_recorder_line(&items[NEW_LAYOUT_ITEM_FIRST_RECORDER]);
  settings.new_image_drive_n = chosen;
  settings.continue_session = items[NEW_LAYOUT_ITEM_CONTINUE].Selected != 0 ? 1 : 0;
  save_settings();

  // The old layout stays aside until the new one is there: a disc that cannot be read
  // (ejected, blank, damaged) must not cost the layout the person has compiled.
  SetAsideTree old_layout = set_tree_aside();
  create_tree();
  if (settings.continue_session != 0 && tree_exists) {
    // No recorder found, or none chosen: no disc to read, and no device is addressed.
    const int32_t status = chosen == recorders
                               ? (recorders == 0 ? STATUS_NO_ASPI : STATUS_NO_NAME)
                               : import_session(chosen);
    current_dir = root;
    if (status != STATUS_OK) {
      put_tree_back(old_layout);
      show_warning(status);
      panel_control(CONTROL_UPDATE_PANEL, nullptr);
      panel_control(CONTROL_REDRAW_PANEL, nullptr);
      return;
    }
    show_session_choice_note(session_choice);
    try {
      show_import_left_out();
    } catch (const std::bad_alloc&) {
      show_warning(STATUS_NO_MEMORY);
    }
  }
  if (!tree_exists) {
    // No memory for even an empty tree: the old one is better than none.
    put_tree_back(old_layout);
    show_warning(last_status);
    return;
  }
  // Freeing the old layout reports nothing.
  free_tree_set_aside(old_layout);
  for (ImageNode*& slot : instance_dirs) slot = root;
  panel_control(CONTROL_UPDATE_PANEL, nullptr);
  panel_control(CONTROL_REDRAW_PANEL, nullptr);
}

}  // namespace ortolan
