// The plug-in's life in the host: start-up, the menus it offers, panel instances opened
// and closed, configuration, and unload. Each function does the work of the entry point of
// the same name.
#pragma once

#include <cstdint>

#include "api/host_api.h"

namespace ortolan {

// Keeps the host's services, binds the SCSI layer, finds the recorders, creates the empty
// layout and reads the settings. When the layout cannot be made, shows why and reads no
// settings (so that unloading saves none).
void set_startup_info(const PluginStartupInfo* info);

// The disk menu's, plug-ins menu's and configuration menu's items, in the language of the
// moment.
void get_plugin_info(PluginInfo* info);

// From the disk menu: a panel at the root of the layout (PANEL_NONE when both of the
// host's panels show one already). From the plug-ins menu: erasing, a new layout or
// writing, run to their end; no panel.
PanelHandle open_plugin(int open_from, intptr_t item);

// Forgets the panel's instance.
void close_plugin(PanelHandle panel);

// The configuration dialog. 1 confirmed (settings stored and saved), else 0.
int configure();

// Saves the settings (when they were read), then reset_process_state.
void exit_far();

// Frees the layout, releases the SCSI layer and puts every process-wide record (the
// plug-in's, the progress, the tree, the import, the recorders, the settings, the last
// status) back to how a freshly loaded module has it: the one reset, for unloading and for
// tests that load the plug-in many times in one process.
void reset_process_state();

}  // namespace ortolan
