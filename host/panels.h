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
  // The copies of the selected items that the last panel-information request pointed the
  // plug-in at; the host keeps them until the next such request.
  std::vector<PluginPanelItem> reported_selection;
};

struct Panels {
  PanelState active;
  PanelState other;
};

// Answers the plug-in's Control call against the panels. Returns 1 when the command was
// carried out, 0 for an unknown command or a bad parameter.
//
// Panel information (commands 1 and 2) points into the panel's own item list and into
// its reported_selection, both valid until the panel next changes. With nothing selected
// the item under the cursor counts as the one selected item, as in a file manager. A
// folder text that does not fit PanelInfo::CurDir is refused (0), never cut.
int control_panels(Panels& panels, int command, void* param);

}  // namespace host
