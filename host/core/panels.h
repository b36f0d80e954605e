// The host's two panels as the plug-in sees them through Control: the panel in which the
// plug-in's instance is active, and the other one.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/host_api.h"

namespace host {

struct PanelState {
  bool is_plugin = false;
  // A live panel of a local folder (local_panel.h): "set the folder" really lists the
  // folder asked for, and "update" reads it again.
  bool is_local = false;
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

// The name an item carries (FileName up to its terminator, never past the array).
std::string item_name(const PluginPanelItem& item);

// The same name without a copy, valid while the item is.
std::string_view item_name_view(const PluginPanelItem& item);

// Index of the first item of `panel` named `name`, or -1.
int find_item(const PanelState& panel, const std::string& name);

// The items of a panel by name, for looking up many names at once (a copy of a whole
// folder's listing names every item): the index of the first item of each name. Valid
// while the panel's items are not changed.
class ItemIndex {
 public:
  explicit ItemIndex(const PanelState& panel);
  // Index of the first item named `name`, or -1.
  int find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, int> positions_;
};

// Selects exactly the items named in `names` (kept in panel order). When a name is not
// among the items, returns false with it in *missing and leaves the selection as it was.
bool select_items_by_name(PanelState& panel, const std::vector<std::string>& names,
                          std::string* missing);

// Puts the cursor on the item named `name`; false (cursor unchanged) when there is none.
bool set_current_item_by_name(PanelState& panel, const std::string& name);

// Answers the plug-in's Control call against the panels. Returns 1 when the command was
// carried out, 0 for an unknown command or a bad parameter.
//
// Panel information (commands 1 and 2) points into the panel's own item list and into
// its reported_selection, both valid until the panel next changes. With nothing selected
// the item under the cursor counts as the one selected item, as in a file manager. A
// folder text that does not fit PanelInfo::CurDir is refused (0), never cut.
//
// Setting the other panel's folder (command 7) on a local panel lists that folder (a path
// relative to the folder shown now is taken from there); a folder that does not exist or
// cannot be listed, or an empty text, is refused (0) and the panel stays. Update requests
// (3, 4) read a local panel's folder again. On any other panel command 7 only records the
// folder text.
int control_panels(Panels& panels, int command, void* param);

}  // namespace host
