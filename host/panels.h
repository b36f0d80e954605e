// The host's two panels as the plug-in sees them through Control: the panel in which the
// plug-in's instance is active, and the other one.
#pragma once

#include <string>
#include <vector>

#include "api/host_api.h"

namespace host {

struct PanelState {
  bool is_plugin = false;
  std::string directory;                 // current folder text
  std::vector<PluginPanelItem> items;    // the listing, in the panel's order
  std::vector<int> selected;             // indexes into items of the selected ones
  int current_item = 0;                  // index of the item under the cursor
  int update_requests = 0;               // Control "update" calls received
  int redraw_requests = 0;               // Control "redraw" calls received
};

struct Panels {
  PanelState active;
  PanelState other;
};

// Answers the plug-in's Control call against the panels. Returns 1 when the command was
// carried out, 0 for an unknown command or a bad parameter.
int control_panels(Panels& panels, int command, void* param);

}  // namespace host
