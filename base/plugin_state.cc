#include "base/plugin_state.h"

#include <cstdint>

namespace ortolan {

PluginStartupInfo host_info{};
int console_width = 80;
int console_height = 25;
platform::Library* aspi_library = nullptr;
GetAspiSupportInfoFn aspi_support_info = nullptr;
SendAspiCommandFn aspi_send_command = nullptr;
ImageNode* instance_dirs[INSTANCE_SLOTS] = {};
bool instance_open[INSTANCE_SLOTS] = {};
int instance_count = 0;
bool settings_loaded = false;

int instance_slot(PanelHandle handle) {
  const intptr_t number = reinterpret_cast<intptr_t>(handle);
  if (number < 1 || number > INSTANCE_SLOTS) return -1;
  const int slot = static_cast<int>(number - 1);
  return instance_open[slot] ? slot : -1;
}

void reset_plugin_state() {
  host_info = PluginStartupInfo{};
  console_width = 80;
  console_height = 25;
  aspi_library = nullptr;
  aspi_support_info = nullptr;
  aspi_send_command = nullptr;
  for (int slot = 0; slot < INSTANCE_SLOTS; ++slot) {
    instance_dirs[slot] = nullptr;
    instance_open[slot] = false;
  }
  instance_count = 0;
  settings_loaded = false;
}

}  // namespace ortolan
