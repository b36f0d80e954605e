// The plug-in's own process-wide record, set up at start-up and read by every subsystem:
// the host's service record, the console size, the bound SCSI layer and the table of open
// panel instances.
// Written only on the host's thread.
#pragma once

#include "api/aspi.h"
#include "api/host_api.h"

namespace platform {
struct Library;
}

namespace ortolan {

struct ImageNode;

// Open panel instances: slot h - 1 belongs to handle h.
constexpr int INSTANCE_SLOTS = 2;

// What the plug-in holds from start-up to unloading.
struct PluginState {
  // The plug-in's copy of the host's start-up record; every call into the host uses it.
  PluginStartupInfo host_info{};
  // Size of the console screen in cells, read once at start-up.
  int console_width = 80;
  int console_height = 25;
  // The SCSI layer's library (null when it did not load) and its two entry points, or the
  // fallbacks when the library or either entry point is missing.
  platform::Library* aspi_library = nullptr;
  GetAspiSupportInfoFn aspi_support_info = nullptr;
  SendAspiCommandFn aspi_send_command = nullptr;
  // The folder each open panel instance shows (null for a free slot, or after a start-up
  // that created no tree), whether the slot is taken, and how many are.
  ImageNode* instance_dirs[INSTANCE_SLOTS] = {};
  bool instance_open[INSTANCE_SLOTS] = {};
  int instance_count = 0;
  // True once start-up has read the stored settings; only then does unloading save them.
  bool settings_loaded = false;
};
extern PluginState plugin_state;

// The slot of a panel handle, or -1 when the handle names no open instance.
int instance_slot(PanelHandle handle);

// Puts the record back to how a freshly loaded module has it.
void reset_plugin_state();

}  // namespace ortolan
