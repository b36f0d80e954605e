// The entry points the host calls, with C linkage and their plain names. The module
// exports exactly these; every other symbol of the plug-in stays hidden.
#pragma once

#include "api/host_api.h"

#define ORTOLAN_EXPORT __attribute__((visibility("default")))

extern "C" {

// Start-up and unload, menus, panel instances, configuration.
ORTOLAN_EXPORT void SetStartupInfo(const PluginStartupInfo* info);
ORTOLAN_EXPORT void GetPluginInfo(PluginInfo* info);
ORTOLAN_EXPORT PanelHandle OpenPlugin(int open_from, intptr_t item);
ORTOLAN_EXPORT void ClosePlugin(PanelHandle panel);
ORTOLAN_EXPORT int Configure(int item);
ORTOLAN_EXPORT void ExitFAR(void);

// Panel browsing.
ORTOLAN_EXPORT int GetFindData(PanelHandle panel, PluginPanelItem** items, int* item_count,
                               int op_mode);
ORTOLAN_EXPORT void FreeFindData(PanelHandle panel, PluginPanelItem* items, int item_count);
ORTOLAN_EXPORT int SetDirectory(PanelHandle panel, const char* dir, int op_mode);
ORTOLAN_EXPORT void GetOpenPluginInfo(PanelHandle panel, OpenPluginInfo* info);

// Changing the layout from outside the panel.
ORTOLAN_EXPORT int MakeDirectory(PanelHandle panel, char* name, int op_mode);
ORTOLAN_EXPORT int PutFiles(PanelHandle panel, PluginPanelItem* items, int item_count, int move,
                            int op_mode);
ORTOLAN_EXPORT int DeleteFiles(PanelHandle panel, PluginPanelItem* items, int item_count,
                               int op_mode);

// Keys pressed in an Ortolan panel.
ORTOLAN_EXPORT int ProcessKey(PanelHandle panel, int key, unsigned control_state);

}  // extern "C"
