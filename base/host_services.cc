/*
 * Forwards each request to a function pointer in plugin_state.host_info and gives a fixed answer
 * when that pointer is null. The box, dialog, screen, viewer and editor calls also raise one
 * shared counter. They do so before the pointer check, so a call that reached no host still counts
 * as a change: at worst a box is redrawn needlessly.
 */
#include "base/host_services.h"

#include "base/plugin_state.h"

namespace ortolan {

namespace {
// Not locked or atomic, so the calls that raise it must stay on one thread.
uint64_t change_count = 0;
}

uint64_t screen_changes() { return change_count; }

const char* get_msg(int id) {
  if (plugin_state.host_info.GetMsg == nullptr) return "";
  const char* text = plugin_state.host_info.GetMsg(plugin_state.host_info.ModuleNumber, id);
  return text != nullptr ? text : "";
}

int show_message(unsigned flags, const char* help_topic, const char* const* lines,
                 int line_count, int button_count) {
  ++change_count;
  if (plugin_state.host_info.Message == nullptr) return -1;
  return plugin_state.host_info.Message(plugin_state.host_info.ModuleNumber, flags, help_topic, lines, line_count,
                           button_count);
}

int run_dialog(int width, int height, const char* help_topic, FarDialogItem* items,
               int item_count) {
  ++change_count;
  if (plugin_state.host_info.Dialog == nullptr) return -1;
  // With -1 for left and top the host centres the dialog and takes the next two numbers as its
  // size.
  return plugin_state.host_info.Dialog(plugin_state.host_info.ModuleNumber, -1, -1, width, height, help_topic, items,
                          item_count);
}

int panel_control(int command, void* param) {
  if (plugin_state.host_info.Control == nullptr) return 0;
  return plugin_state.host_info.Control(PANEL_ACTIVE, command, param);
}

ScreenHandle save_whole_screen() {
  ++change_count;
  if (plugin_state.host_info.SaveScreen == nullptr) return nullptr;
  // The corners are inclusive: an 80 x 25 console is saved from 0,0 to 79,24.
  return plugin_state.host_info.SaveScreen(0, 0, plugin_state.console_width - 1, plugin_state.console_height - 1);
}

void restore_saved_screen(ScreenHandle screen) {
  ++change_count;
  if (screen == nullptr || plugin_state.host_info.RestoreScreen == nullptr) return;
  plugin_state.host_info.RestoreScreen(screen);
}

int open_viewer(const char* path) {
  ++change_count;
  if (plugin_state.host_info.Viewer == nullptr) return 0;
  return plugin_state.host_info.Viewer(path, nullptr, 0, 0, -1, -1, VIEWER_NON_MODAL);
}

int open_editor(const char* path) {
  ++change_count;
  if (plugin_state.host_info.Editor == nullptr) return 0;
  return plugin_state.host_info.Editor(path, nullptr, 0, 0, -1, -1, 0, 0, 0);
}

}  // namespace ortolan
