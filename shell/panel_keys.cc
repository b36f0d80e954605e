// Keys pressed in an Ortolan panel: the three hot keys (writing, a new layout, erasing),
// viewing and editing a source file, renaming and moving entries, and showing a file's
// source folder in the other panel.
#include "shell/panel_keys.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "platform/paths.h"
#include "settings/settings.h"
#include "tree/image_tree.h"
#include "ui/erase_dialog.h"
#include "ui/new_layout_dialog.h"
#include "ui/panel_browsing.h"
#include "ui/prompts.h"
#include "ui/warning_boxes.h"
#include "write/write_operation.h"

namespace ortolan {

namespace {

// A hot key matches when the key is its letter and the control state holds every modifier
// the hot key asks for; further modifiers are ignored.
bool hot_key_matches(int key, unsigned control_state, const char letter[2], int32_t ctrl,
                     int32_t alt) {
  if (key != static_cast<unsigned char>(letter[0])) return false;
  if (ctrl != 0 && (control_state & KEY_STATE_CTRL) == 0) return false;
  if (alt != 0 && (control_state & KEY_STATE_ALT) == 0) return false;
  return true;
}

bool is_folder_item(const PluginPanelItem& item) {
  return (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The name of a host panel item, terminated within its field.
std::string item_name(const PluginPanelItem& item) {
  return std::string(item.FindData.FileName,
                     strnlen(item.FindData.FileName, sizeof item.FindData.FileName));
}

// The file entry under the cursor of the active panel, or null (no items, a folder, not in
// the layout).
ImageNode* current_file_entry(const ImageNode* folder) {
  PanelInfo info{};
  if (panel_control(CONTROL_GET_PANEL_INFO, &info) == 0) return nullptr;
  if (info.ItemsNumber <= 0 || info.CurrentItem < 0 || info.CurrentItem >= info.ItemsNumber) {
    return nullptr;
  }
  const PluginPanelItem& item = info.PanelItems[info.CurrentItem];
  if (is_folder_item(item)) return nullptr;
  ImageNode* entry = find_child(folder, item_name(item));
  return entry != nullptr && !entry->is_directory() ? entry : nullptr;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int view_or_edit(PanelHandle panel, int key) {
  enter_instance(panel);
  ImageNode* entry = image_tree.current_dir != nullptr ? current_file_entry(image_tree.current_dir) : nullptr;
  if (entry != nullptr) {
    const std::string source = entry->source_path();
    if (key == KEY_F3) {
      open_viewer(source.c_str());
    } else {
      open_editor(source.c_str());
    }
  }
  leave_instance(panel);
  return entry != nullptr ? 1 : 0;
}

}  // namespace

int show_source_folder(PanelHandle panel) {
  enter_instance(panel);
  int result = 0;
  PanelInfo info{};
  if (image_tree.current_dir != nullptr && panel_control(CONTROL_GET_PANEL_INFO, &info) != 0 &&
      info.ItemsNumber > 0 && info.CurrentItem >= 0 && info.CurrentItem < info.ItemsNumber &&
      !is_folder_item(info.PanelItems[info.CurrentItem])) {
    const std::string name = item_name(info.PanelItems[info.CurrentItem]);
    // The file of exactly that name; else a file whose name differs only in case. Names
    // that differ in case are different entries: a folder 'A' beside the file 'a' is
    // never taken for it.
    const ImageNode* entry = find_child(image_tree.current_dir, name);
    if (entry == nullptr || entry->is_directory()) {
      entry = nullptr;
      for (const ImageNode* child = image_tree.current_dir->first_child; child; child = child->next_sibling) {
        if (!child->is_directory() && same_name_ignoring_case(child->name(), name)) {
          entry = child;
          break;
        }
      }
    }
    if (entry != nullptr && !entry->on_disc) {
      const std::string source = entry->source_path();
      // A file at the root of a file system has the root as its folder ("/", "C:\\").
      std::string folder = platform::path_split(source).folder;
      panel_control(CONTROL_SET_OTHER_PANEL_DIR, folder.data());
      panel_control(CONTROL_UPDATE_OTHER_PANEL, nullptr);
      panel_control(CONTROL_REDRAW_OTHER_PANEL, nullptr);
      result = 1;
    }
  }
  leave_instance(panel);
  return set_status(result);
}

void rename_or_move(PanelHandle panel) {
  enter_instance(panel);
  progress_state.saved_screen = nullptr;
  PanelInfo info{};
  if (image_tree.current_dir != nullptr && panel_control(CONTROL_GET_PANEL_INFO, &info) != 0 &&
      info.ItemsNumber > 0) {
    std::string initial;
    PanelInfo other{};
    if (plugin_state.instance_count > 1 && panel_control(CONTROL_GET_OTHER_PANEL_INFO, &other) != 0) {
      initial.assign(other.CurDir, strnlen(other.CurDir, sizeof other.CurDir));
    } else if (info.CurrentItem >= 0 && info.CurrentItem < info.ItemsNumber) {
      initial = item_name(info.PanelItems[info.CurrentItem]);
    }
    std::string target;
    if (input_dialog(PLUGIN_NAME, get_msg(MSG_RENAME_PROMPT), initial, &target, nullptr)) {
      progress_state.saved_screen = save_whole_screen();
      if (info.SelectedItemsNumber == 1) {
        const PluginPanelItem& item = info.SelectedItems[0];
        const std::string name = item_name(item);
        if (plugin_state.instance_count > 1 && is_folder_item(item)) {
          lift_other_instance(panel, name.c_str());
        }
        if (const int32_t status = rename_entry(name.c_str(), target.c_str())) {
          show_warning(status);
        }
      } else if (const int32_t status = make_dir_path(target.c_str())) {
        show_warning(status);
      } else {
        for (int i = 0; i < info.SelectedItemsNumber; ++i) {
          const PluginPanelItem& item = info.SelectedItems[i];
          const std::string name = item_name(item);
          if (plugin_state.instance_count > 1 && is_folder_item(item)) {
            lift_other_instance(panel, name.c_str());
          }
          if (const int32_t failed = rename_entry(name.c_str(), target.c_str())) {
            show_warning(failed);
            break;
          }
        }
      }
    }
  }
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = nullptr;
  panel_control(CONTROL_UPDATE_PANEL, nullptr);
  panel_control(CONTROL_REDRAW_PANEL, nullptr);
  if (plugin_state.instance_count > 1) {
    panel_control(CONTROL_UPDATE_OTHER_PANEL, nullptr);
    panel_control(CONTROL_REDRAW_OTHER_PANEL, nullptr);
  }
  leave_instance(panel);
}

int process_key(PanelHandle panel, int key, unsigned control_state) {
  // Only Ctrl and Alt make a key another one here: Shift+F3 to Shift+F6 act as the plain
  // keys (viewing or editing the source file, copying, renaming or moving).
  const unsigned modifiers = control_state & (KEY_STATE_CTRL | KEY_STATE_ALT);
  if (key == KEY_F5 && modifiers == 0 && plugin_state.instance_count > 1) return 1;
  if (hot_key_matches(key, control_state, settings.write_letter, settings.write_ctrl,
                      settings.write_alt)) {
    write_operation();
    return 1;
  }
  if ((key == KEY_F3 || key == KEY_F4) && modifiers == 0) return view_or_edit(panel, key);
  if (key == KEY_F6 && modifiers == 0) {
    rename_or_move(panel);
    return 1;
  }
  if (key == KEY_ENTER) return show_source_folder(panel);
  if (hot_key_matches(key, control_state, settings.new_letter, settings.new_ctrl,
                      settings.new_alt)) {
    start_new_layout();
    return 1;
  }
  if (hot_key_matches(key, control_state, settings.blank_letter, settings.blank_ctrl,
                      settings.blank_alt)) {
    erase_dialog();
    return 1;
  }
  return 0;
}

}  // namespace ortolan
