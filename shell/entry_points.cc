// The fourteen entry points the host calls: each hands its work to the function of the
// same name and runs it through guarded(), so that no C++ exception reaches the host.
#include "shell/entry_points.h"

#include "shell/entry_guard.h"
#include "shell/panel_keys.h"
#include "shell/plugin_lifetime.h"
#include "ui/file_transfer.h"
#include "ui/panel_browsing.h"

using namespace ortolan;

extern "C" {

void ORTOLAN_WINAPI SetStartupInfo(const PluginStartupInfo* info) {
  guarded(0, [&] { set_startup_info(info); });
}

void ORTOLAN_WINAPI GetPluginInfo(PluginInfo* info) {
  guarded(0, [&] { get_plugin_info(info); });
}

PanelHandle ORTOLAN_WINAPI OpenPlugin(int open_from, intptr_t item) {
  return guarded<PanelHandle>(PANEL_NONE, 0, [&] { return open_plugin(open_from, item); });
}

void ORTOLAN_WINAPI ClosePlugin(PanelHandle panel) {
  guarded(0, [&] { close_plugin(panel); });
}

int ORTOLAN_WINAPI Configure(int /*item*/) {
  return guarded<int>(0, 0, [&] { return configure(); });
}

void ORTOLAN_WINAPI ExitFAR(void) {
  guarded(0, [&] { exit_far(); });
}

int ORTOLAN_WINAPI GetFindData(PanelHandle panel, PluginPanelItem** items, int* item_count,
                               int op_mode) {
  return guarded<int>(0, op_mode,
                      [&] { return get_find_data(panel, items, item_count, op_mode); });
}

void ORTOLAN_WINAPI FreeFindData(PanelHandle /*panel*/, PluginPanelItem* items,
                                 int /*item_count*/) {
  guarded(0, [&] { free_find_data(items); });
}

int ORTOLAN_WINAPI SetDirectory(PanelHandle panel, const char* dir, int op_mode) {
  return guarded<int>(0, op_mode, [&] { return set_directory(panel, dir, op_mode); });
}

void ORTOLAN_WINAPI GetOpenPluginInfo(PanelHandle panel, OpenPluginInfo* info) {
  guarded(0, [&] { get_open_plugin_info(panel, info); });
}

int ORTOLAN_WINAPI MakeDirectory(PanelHandle panel, char* name, int op_mode) {
  return guarded<int>(0, op_mode, [&] { return make_directory(panel, name, op_mode); });
}

int ORTOLAN_WINAPI PutFiles(PanelHandle panel, PluginPanelItem* items, int item_count, int move,
                            int op_mode) {
  return guarded<int>(0, op_mode,
                      [&] { return put_files(panel, items, item_count, move, op_mode); });
}

int ORTOLAN_WINAPI DeleteFiles(PanelHandle panel, PluginPanelItem* items, int item_count,
                               int op_mode) {
  return guarded<int>(0, op_mode,
                      [&] { return delete_files(panel, items, item_count, op_mode); });
}

int ORTOLAN_WINAPI ProcessKey(PanelHandle panel, int key, unsigned control_state) {
  return guarded<int>(1, 0, [&] { return process_key(panel, key, control_state); });
}

}  // extern "C"
