#include "host/core/panels.h"

#include <algorithm>
#include <cstring>

#include "host/core/local_panel.h"

namespace host {
namespace {

bool fill_panel_info(PanelState& panel, bool is_active, PanelInfo* info) {
  *info = PanelInfo{};
  if (panel.directory.size() >= sizeof info->CurDir) return false;

  panel.reported_selection.clear();
  for (int index : panel.selected) {
    if (index >= 0 && static_cast<size_t>(index) < panel.items.size()) {
      panel.reported_selection.push_back(panel.items[static_cast<size_t>(index)]);
    }
  }
  const bool current_valid =
      panel.current_item >= 0 && static_cast<size_t>(panel.current_item) < panel.items.size();
  if (panel.reported_selection.empty() && current_valid) {
    panel.reported_selection.push_back(panel.items[static_cast<size_t>(panel.current_item)]);
  }

  info->Plugin = panel.is_plugin ? 1 : 0;
  info->PanelItems = panel.items.empty() ? nullptr : panel.items.data();
  info->ItemsNumber = static_cast<int>(panel.items.size());
  info->SelectedItems =
      panel.reported_selection.empty() ? nullptr : panel.reported_selection.data();
  info->SelectedItemsNumber = static_cast<int>(panel.reported_selection.size());
  info->CurrentItem = current_valid ? panel.current_item : 0;
  info->Visible = 1;
  info->Focus = is_active ? 1 : 0;
  std::memcpy(info->CurDir, panel.directory.c_str(), panel.directory.size() + 1);
  return true;
}

// Counts an update request; a local panel reads its folder again (a folder that has gone
// leaves the listing as it was, as a file manager keeps showing the last one it read).
void update_panel(PanelState& panel) {
  ++panel.update_requests;
  if (!panel.is_local) return;
  std::string ignored;
  refresh_local_panel(panel, &ignored);
}

bool set_other_folder(PanelState& panel, const char* folder) {
  if (!panel.is_local) {
    panel.directory = folder;
    return true;
  }
  if (*folder == '\0') return false;
  std::string ignored;
  return show_local_folder(panel, local_target_folder(panel, folder), &ignored);
}

}  // namespace

std::string item_name(const PluginPanelItem& item) {
  const char* name = item.FindData.FileName;
  return std::string(name, strnlen(name, sizeof item.FindData.FileName));
}

std::string_view item_name_view(const PluginPanelItem& item) {
  const char* name = item.FindData.FileName;
  return std::string_view(name, strnlen(name, sizeof item.FindData.FileName));
}

int find_item(const PanelState& panel, const std::string& name) {
  for (size_t i = 0; i < panel.items.size(); ++i) {
    if (item_name_view(panel.items[i]) == name) return static_cast<int>(i);
  }
  return -1;
}

ItemIndex::ItemIndex(const PanelState& panel) {
  positions_.reserve(panel.items.size());
  for (size_t i = 0; i < panel.items.size(); ++i) {
    positions_.emplace(item_name_view(panel.items[i]), static_cast<int>(i));  // first one wins
  }
}

int ItemIndex::find(std::string_view name) const {
  const auto found = positions_.find(name);
  return found == positions_.end() ? -1 : found->second;
}

bool select_items_by_name(PanelState& panel, const std::vector<std::string>& names,
                          std::string* missing) {
  const ItemIndex index_of(panel);
  std::vector<int> selected;
  for (const std::string& name : names) {
    const int index = index_of.find(name);
    if (index < 0) {
      *missing = name;
      return false;
    }
    selected.push_back(index);
  }
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  panel.selected = std::move(selected);
  return true;
}

bool set_current_item_by_name(PanelState& panel, const std::string& name) {
  const int index = find_item(panel, name);
  if (index < 0) return false;
  panel.current_item = index;
  return true;
}

int control_panels(Panels& panels, int command, void* param) {
  switch (command) {
    case CONTROL_GET_PANEL_INFO:
    case CONTROL_GET_OTHER_PANEL_INFO: {
      if (param == nullptr) return 0;
      bool active = command == CONTROL_GET_PANEL_INFO;
      return fill_panel_info(active ? panels.active : panels.other, active,
                             static_cast<PanelInfo*>(param))
                 ? 1
                 : 0;
    }
    case CONTROL_UPDATE_PANEL:
      update_panel(panels.active);
      return 1;
    case CONTROL_UPDATE_OTHER_PANEL:
      update_panel(panels.other);
      return 1;
    case CONTROL_REDRAW_PANEL:
      ++panels.active.redraw_requests;
      return 1;
    case CONTROL_REDRAW_OTHER_PANEL:
      ++panels.other.redraw_requests;
      return 1;
    case CONTROL_SET_OTHER_PANEL_DIR:
      if (param == nullptr) return 0;
      return set_other_folder(panels.other, static_cast<const char*>(param)) ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace host
