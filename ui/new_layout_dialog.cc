#include "ui/new_layout_dialog.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "iso/whole_session.h"
#include "recorder/drive_sectors.h"
#include "settings/settings.h"
#include "tree/image_tree.h"
#include "ui/recorder_choice.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

// Says which entries of the disc the import left out, and why: one line each (the first
// IMPORT_LEFT_OUT_NAMED of them), then how many more there were.
void show_import_left_out() {
  if (disc_import.left_out_count == 0) return;
  std::vector<std::string> texts(disc_import.left_out.begin(), disc_import.left_out.end());
  if (disc_import.left_out_count > texts.size()) {
    texts.push_back("and " + std::to_string(disc_import.left_out_count - texts.size()) + " more");
  }
  std::vector<const char*> lines = {PLUGIN_NAME, get_msg(MSG_IMPORT_LEFT_OUT)};
  for (const std::string& text : texts) lines.push_back(text.c_str());
  lines.push_back(get_msg(MSG_OK));
  show_message(MESSAGE_WARNING, "MultisessionNotes", lines.data(), static_cast<int>(lines.size()), 1);
}

constexpr RecorderChoiceDialog NEW_LAYOUT_DIALOG = {MSG_NEW_LAYOUT_TITLE, MSG_CONTINUE_SESSION,
                                                   "NewDlg"};

}  // namespace

void start_new_layout() {
  // A remembered recorder that is not listed any more preselects none.
  const std::optional<RecorderChoice> answer = ask_recorder_choice(
      NEW_LAYOUT_DIALOG, settings.new_image_drive_n, settings.continue_session != 0);
  if (!answer) return;
  const int recorders = answer->recorders;
  const int chosen = answer->chosen;
  settings.new_image_drive_n = chosen;
  settings.continue_session = answer->option ? 1 : 0;
  save_settings();

  // The old layout stays aside until the new one is there: a disc that cannot be read
  // (ejected, blank, damaged) must not cost the layout the person has compiled.
  SetAsideTree old_layout = set_tree_aside();
  create_tree();
  if (settings.continue_session != 0 && image_tree.exists) {
    // No recorder found, or none chosen: no disc to read, and no device is addressed.
    const int32_t status = chosen == recorders
                               ? (recorders == 0 ? STATUS_NO_ASPI : STATUS_NO_NAME)
                               : import_session(chosen);
    image_tree.current_dir = image_tree.root;
    if (status != STATUS_OK) {
      put_tree_back(old_layout);
      show_warning(status);
      panel_control(CONTROL_UPDATE_PANEL, nullptr);
      panel_control(CONTROL_REDRAW_PANEL, nullptr);
      return;
    }
    show_session_choice_note(disc_import.choice);
    try {
      show_import_left_out();
    } catch (const std::bad_alloc&) {
      show_warning(STATUS_NO_MEMORY);
    }
  }
  if (!image_tree.exists) {
    // No memory for even an empty tree: the old one is better than none.
    put_tree_back(old_layout);
    show_warning(last_status);
    return;
  }
  // Freeing the old layout reports nothing.
  free_tree_set_aside(old_layout);
  for (ImageNode*& slot : plugin_state.instance_dirs) slot = image_tree.root;
  panel_control(CONTROL_UPDATE_PANEL, nullptr);
  panel_control(CONTROL_REDRAW_PANEL, nullptr);
}

}  // namespace ortolan
