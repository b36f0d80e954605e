// The entry points the host calls, with C linkage, their plain names and the host's calling
// convention. The module exports exactly these; every other symbol of the plug-in stays
// hidden.
#pragma once

#include "api/host_api.h"

#define ORTOLAN_EXPORT __attribute__((visibility("default")))

extern "C" {

// Start-up and unload, menus, panel instances, configuration.
ORTOLAN_EXPORT void ORTOLAN_WINAPI SetStartupInfo(const PluginStartupInfo* info);
ORTOLAN_EXPORT void ORTOLAN_WINAPI GetPluginInfo(PluginInfo* info);
ORTOLAN_EXPORT PanelHandle ORTOLAN_WINAPI OpenPlugin(int open_from, intptr_t item);
ORTOLAN_EXPORT void ORTOLAN_WINAPI ClosePlugin(PanelHandle panel);
ORTOLAN_EXPORT int ORTOLAN_WINAPI Configure(int item);
ORTOLAN_EXPORT void ORTOLAN_WINAPI ExitFAR(void);

// Panel browsing.
ORTOLAN_EXPORT int ORTOLAN_WINAPI GetFindData(PanelHandle panel, PluginPanelItem** items,
                                              int* item_count, int op_mode);
ORTOLAN_EXPORT void ORTOLAN_WINAPI FreeFindData(PanelHandle panel, PluginPanelItem* items,
                                                int item_count);
ORTOLAN_EXPORT int ORTOLAN_WINAPI SetDirectory(PanelHandle panel, const char* dir, int op_mode);
ORTOLAN_EXPORT void ORTOLAN_WINAPI GetOpenPluginInfo(PanelHandle panel, OpenPluginInfo* info);

// Changing the layout from outside the panel.
ORTOLAN_EXPORT int ORTOLAN_WINAPI MakeDirectory(PanelHandle panel, char* name, int op_mode);
ORTOLAN_EXPORT int ORTOLAN_WINAPI PutFiles(PanelHandle panel, PluginPanelItem* items,
                                           int item_count, int move, int op_mode);
ORTOLAN_EXPORT int ORTOLAN_WINAPI DeleteFiles(PanelHandle panel, PluginPanelItem* items,
                                              int item_count, int op_mode);

// Keys pressed in an Ortolan panel.
ORTOLAN_EXPORT int ORTOLAN_WINAPI ProcessKey(PanelHandle panel, int key, unsigned control_state);

}  // extern "C"
