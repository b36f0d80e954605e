// Process-wide state set up at start-up and read by every subsystem: the host's service
// record, the console size, the bound SCSI layer and the table of open panel instances.
// Written only on the host's thread.
#pragma once

#include "api/aspi.h"
#include "api/host_api.h"

namespace platform {
struct Library;
}

namespace ortolan {

struct ImageNode;

// The plug-in's copy of the host's start-up record; every call into the host uses it.
extern PluginStartupInfo host_info;

// Size of the console screen in cells, read once at start-up.
extern int console_width;
extern int console_height;

// The SCSI layer's library (null when it did not load) and its two entry points, or the
// fallbacks when the library or either entry point is missing.
extern platform::Library* aspi_library;
extern GetAspiSupportInfoFn aspi_support_info;
extern SendAspiCommandFn aspi_send_command;

// Open panel instances: slot h - 1 belongs to handle h and holds the folder that panel
// shows (null for a free slot, or after a start-up that created no tree).
constexpr int INSTANCE_SLOTS = 2;
extern ImageNode* instance_dirs[INSTANCE_SLOTS];
extern bool instance_open[INSTANCE_SLOTS];
extern int instance_count;

// True once start-up has read the stored settings; only then does unloading save them.
extern bool settings_loaded;

// The slot of a panel handle, or -1 when the handle names no open instance.
int instance_slot(PanelHandle handle);

// Puts every piece of state back to how a freshly loaded module has it (tests load the
// plug-in many times in one process).
void reset_plugin_state();

}  // namespace ortolan
