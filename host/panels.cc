#include "host/panels.h"

#include <cstring>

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

}  // namespace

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
      ++panels.active.update_requests;
      return 1;
    case CONTROL_UPDATE_OTHER_PANEL:
      ++panels.other.update_requests;
      return 1;
    case CONTROL_REDRAW_PANEL:
      ++panels.active.redraw_requests;
      return 1;
    case CONTROL_REDRAW_OTHER_PANEL:
      ++panels.other.redraw_requests;
      return 1;
    case CONTROL_SET_OTHER_PANEL_DIR:
      if (param == nullptr) return 0;
      panels.other.directory = static_cast<const char*>(param);
      return 1;
    default:
      return 0;
  }
}

}  // namespace host
