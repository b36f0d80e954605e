// Start-up, menus, panel instances, configuration and unload.
#include "shell/plugin_lifetime.h"

#include <cstring>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "platform/console.h"
#include "recorder/drive_table.h"
#include "settings/settings.h"
#include "shell/aspi_binding.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"
#include "ui/config_dialog.h"
#include "ui/erase_dialog.h"
#include "ui/new_layout_dialog.h"
#include "ui/progress_boxes.h"
#include "ui/warning_boxes.h"
#include "write/write_operation.h"

namespace ortolan {

namespace {

// The menu lists the host reads after GetPluginInfo returns.
const char* disk_menu[1] = {PLUGIN_NAME};
const char* plugins_menu[3];
const char* config_menu[1];

// Items of the plug-ins menu, in the order OpenPlugin receives them.
enum PluginsMenuItem : int { MENU_ERASE = 0, MENU_NEW_LAYOUT = 1, MENU_WRITE = 2 };

}  // namespace

void set_startup_info(const PluginStartupInfo* info) {
  plugin_state.host_info = PluginStartupInfo{};
  if (info != nullptr) {
    const size_t size = info->StructSize > 0 ? static_cast<size_t>(info->StructSize) : 0;
    std::memcpy(&plugin_state.host_info, info, std::min(size, sizeof plugin_state.host_info));
  }
  const platform::ConsoleSize console = platform::console_size();
  plugin_state.console_width = console.width;
  plugin_state.console_height = console.height;

  bind_aspi();
  discover_drives();

  if (create_tree() != STATUS_OK) {
    show_warning(last_status);
    set_status(STATUS_OK);
    return;  // no progress display, and the stored settings stay untouched
  }
  set_progress_hook(&display_event);
  load_settings();
  unix_names = settings.rock_ridge != 0;
  plugin_state.settings_loaded = true;
}

void get_plugin_info(PluginInfo* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  plugins_menu[MENU_ERASE] = get_msg(MSG_MENU_ERASE);
  plugins_menu[MENU_NEW_LAYOUT] = get_msg(MSG_MENU_NEW_LAYOUT);
  plugins_menu[MENU_WRITE] = get_msg(MSG_MENU_WRITE);
  config_menu[0] = get_msg(MSG_CONFIG_TITLE);
  info->StructSize = sizeof *info;
  info->Flags = 0;
  info->DiskMenuStrings = disk_menu;
  info->DiskMenuNumbers = nullptr;
  info->DiskMenuStringsNumber = 1;
  info->PluginMenuStrings = plugins_menu;
  info->PluginMenuStringsNumber = 3;
  info->PluginConfigStrings = config_menu;
  info->PluginConfigStringsNumber = 1;
  info->CommandPrefix = nullptr;
}

PanelHandle open_plugin(int open_from, intptr_t item) {
  if (open_from == OPEN_FROM_DISK_MENU) {
    for (int slot = 0; slot < INSTANCE_SLOTS; ++slot) {
      if (plugin_state.instance_open[slot]) continue;
      plugin_state.instance_open[slot] = true;
      plugin_state.instance_dirs[slot] = image_tree.root;  // a new panel starts at the root of the layout
      ++plugin_state.instance_count;
      return reinterpret_cast<PanelHandle>(static_cast<intptr_t>(slot + 1));
    }
    return PANEL_NONE;  // both of the host's panels show an Ortolan layout already
  }
  // From the plug-ins menu, erasing, a new layout and writing run to their end here and
  // open no panel; any other item does nothing.
  if (open_from == OPEN_FROM_PLUGINS_MENU) {
    switch (item) {
      case MENU_ERASE:
        erase_dialog();
        break;
      case MENU_NEW_LAYOUT:
        start_new_layout();
        break;
      case MENU_WRITE:
        write_operation();
        break;
      default:
        break;
    }
  }
  return PANEL_NONE;
}

void close_plugin(PanelHandle panel) {
  const int slot = instance_slot(panel);
  if (slot < 0) return;
  plugin_state.instance_open[slot] = false;
  plugin_state.instance_dirs[slot] = nullptr;
  --plugin_state.instance_count;
}

// The names a layout takes follow the Rock Ridge setting as soon as it is confirmed.
int configure() {
  const int confirmed = configure_dialog();
  unix_names = settings.rock_ridge != 0;
  return confirmed;
}

void reset_process_state() {
  set_progress_hook(nullptr);
  if (image_tree.exists) free_tree();  // the layout that points into it goes first
  image_tree = ImageTree{};
  disc_import = DiscImport{};
  release_aspi();
  clear_drive_table();
  reset_progress_state();
  reset_progress_boxes();
  reset_plugin_state();
  settings = default_settings();
  unix_names = false;
  last_status = STATUS_OK;
  take_status_detail();
}

void exit_far() {
  // After a start-up that never read the stored settings, saving would overwrite them with
  // the defaults.
  if (plugin_state.settings_loaded) save_settings();
  reset_process_state();
}

}  // namespace ortolan
