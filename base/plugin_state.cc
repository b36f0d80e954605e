/*
 * Holds the one shared plug-in record and maps panel handles, numbers counted from 1, to slots
 * counted from 0.
 */
#include "base/plugin_state.h"

#include <cstdint>

namespace ortolan {

PluginState plugin_state;

int instance_slot(PanelHandle handle) {
  const intptr_t number = reinterpret_cast<intptr_t>(handle);
  if (number < 1 || number > INSTANCE_SLOTS) return -1;
  const int slot = static_cast<int>(number - 1);
  return plugin_state.instance_open[slot] ? slot : -1;
}

void reset_plugin_state() { plugin_state = PluginState{}; }

}  // namespace ortolan
