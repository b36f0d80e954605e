#include "host/core/plugin_panel_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "host/core/local_panel.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace host {
namespace {

// The names of the selected items and of the one under the cursor, to find them again
// in a new listing.
struct PanelMarks {
  std::vector<std::string> selected;
  std::string current;
};

PanelMarks marks_of(const PanelState& panel) {
  PanelMarks marks;
  for (int index : panel.selected) {
    if (index >= 0 && static_cast<size_t>(index) < panel.items.size()) {
      marks.selected.push_back(item_name(panel.items[static_cast<size_t>(index)]));
    }
  }
  if (panel.current_item >= 0 && static_cast<size_t>(panel.current_item) < panel.items.size()) {
    marks.current = item_name(panel.items[static_cast<size_t>(panel.current_item)]);
  }
  return marks;
}

void restore_marks(PanelState& panel, const PanelMarks& marks) {
  panel.selected.clear();
  const ItemIndex index_of(panel);
  for (const std::string& name : marks.selected) {
    const int index = index_of.find(name);
    if (index >= 0) panel.selected.push_back(index);
  }
  std::sort(panel.selected.begin(), panel.selected.end());
  if (!set_current_item_by_name(panel, marks.current)) panel.current_item = 0;
}

std::string text_of(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

PluginListing::~PluginListing() {
  if (items_ != nullptr) host_->free_find_data(panel_, items_, count_);
}

bool list_plugin_folder(PluginHost& host, PanelHandle panel, int op_mode,
                        PluginListing* listing, std::string* error) {
  PluginPanelItem* given = nullptr;
  int count = 0;
  if (!host.get_find_data(panel, &given, &count, op_mode)) {
    *error = "the plug-in gave no listing of its panel";
    return false;
  }
  if (count < 0 || (count > 0 && given == nullptr)) {
    *error = "the plug-in gave an impossible listing (" + std::to_string(count) + " items" +
             (given == nullptr ? ", no array)" : ")");
    if (given != nullptr) host.free_find_data(panel, given, count);
    return false;
  }
  listing->host_ = &host;
  listing->panel_ = panel;
  listing->items_ = given;
  listing->count_ = count;
  return true;
}

bool read_plugin_folder(PluginHost& host, PanelHandle panel, int op_mode,
                        std::vector<PluginPanelItem>* items, std::string* error) {
  PluginListing listing;
  if (!list_plugin_folder(host, panel, op_mode, &listing, error)) return false;
  items->assign(listing.begin(), listing.end());
  // What these pointed at belonged to the plug-in and is gone now.
  for (PluginPanelItem& item : *items) {
    item.Description = nullptr;
    item.Owner = nullptr;
    item.CustomColumnData = nullptr;
    item.CustomColumnNumber = 0;
    // A name the plug-in did not terminate is cut at the array's end, never read past it.
    item.FindData.FileName[sizeof item.FindData.FileName - 1] = '\0';
  }
  return true;
}

PanelHandle open_layout_panel(PluginHost& host, std::string* error) {
  error->clear();
  const PanelHandle panel = host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  if (panel == PANEL_NONE) {
    *error = "the plug-in opened no panel from its disk menu";
    return PANEL_NONE;
  }
  relist_plugin_panel(host, panel, error);
  return panel;
}

bool relist_plugin_panel(PluginHost& host, PanelHandle panel, std::string* error) {
  PanelState& state = host.panels().active;
  const PanelMarks marks = marks_of(state);
  state.is_plugin = true;
  state.is_local = false;
  std::vector<PluginPanelItem> items;
  const bool listed = read_plugin_folder(host, panel, 0, &items, error);
  state.items = std::move(items);
  state.directory = text_of(host.open_plugin_info(panel).CurDir);
  restore_marks(state, marks);
  return listed;
}

CopyOutcome copy_to_plugin(PluginHost& host, PanelHandle panel, const std::string& local_folder,
                           const std::vector<std::string>& names, bool move, int op_mode) {
  CopyOutcome outcome;
  PanelState& source = host.panels().other;
  std::string reason;
  if (!show_local_folder(source, local_folder, &reason)) {
    outcome.problems.push_back("cannot show the folder: " + reason);
    return outcome;
  }
  // A copy of a whole folder's listing names every item: looked up by name, not one by one.
  const ItemIndex source_index(source);
  std::unordered_set<std::string_view> offered;
  for (const std::string& name : names) {
    if (!offered.insert(name).second) continue;
    if (name == ".." || source_index.find(name) < 0) {
      outcome.problems.push_back(platform::path_join(source.directory, name) +
                                 ": not an entry of the folder");
      continue;
    }
    outcome.offered.push_back(name);
  }
  if (outcome.offered.empty()) return outcome;
  std::string missing;
  select_items_by_name(source, outcome.offered, &missing);
  set_current_item_by_name(source, outcome.offered.front());

  std::vector<PluginPanelItem> items;
  items.reserve(outcome.offered.size());
  for (const std::string& name : outcome.offered) {
    PluginPanelItem item = source.items[static_cast<size_t>(source_index.find(name))];
    item.Flags |= PANEL_ITEM_SELECTED;
    items.push_back(item);
  }

  const std::string previous = platform::current_directory();
  if (!platform::set_current_directory(source.directory.c_str())) {
    const std::string why = std::strerror(errno);
    outcome.problems.push_back("cannot enter the folder " + source.directory + ": " + why);
    return outcome;
  }
  outcome.put_files_called = true;
  outcome.result =
      host.put_files(panel, items.data(), static_cast<int>(items.size()), move ? 1 : 0, op_mode);
  for (const PluginPanelItem& item : items) {
    if (item.Flags & PANEL_ITEM_SELECTED) outcome.left_selected.push_back(item_name(item));
  }
  if (previous.empty()) {
    outcome.problems.push_back("the previous current folder is unknown; it stays " +
                               source.directory);
  } else if (!platform::set_current_directory(previous.c_str())) {
    const std::string why = std::strerror(errno);
    outcome.problems.push_back("cannot go back to the folder " + previous + ": " + why);
  }

  // The source panel keeps selected what the plug-in asked to keep selected.
  // The plug-in may have had the panel read again meanwhile: a fresh index.
  const ItemIndex index_after(source);
  std::vector<std::string> keep;
  for (const std::string& name : outcome.left_selected) {
    if (index_after.find(name) >= 0) keep.push_back(name);
  }
  select_items_by_name(source, keep, &missing);
  if (!refresh_local_panel(source, &reason)) {
    outcome.problems.push_back("cannot read the folder again: " + reason);
  }
  if (!relist_plugin_panel(host, panel, &reason)) outcome.problems.push_back(reason);
  return outcome;
}

int delete_in_plugin(PluginHost& host, PanelHandle panel, const std::vector<std::string>& names,
                     int op_mode, std::string* error) {
  PanelState& state = host.panels().active;
  std::vector<PluginPanelItem> items;
  const ItemIndex index_of(state);
  for (const std::string& name : names) {
    const int index = index_of.find(name);
    if (index < 0 || name == "..") {
      *error = name + ": not an item of the plug-in's panel";
      return 0;
    }
    items.push_back(state.items[static_cast<size_t>(index)]);
  }
  if (items.empty()) {
    *error = "nothing to delete";
    return 0;
  }
  const int result =
      host.delete_files(panel, items.data(), static_cast<int>(items.size()), op_mode);
  std::string reason;
  if (!relist_plugin_panel(host, panel, &reason) && result) *error = reason;
  return result;
}

int make_directory_in_plugin(PluginHost& host, PanelHandle panel, const std::string& name,
                             int op_mode, std::string* final_name, std::string* error) {
  char buffer[MAKE_DIRECTORY_NAME_SIZE];
  if (name.size() >= sizeof buffer) {
    *error = "the folder name is longer than the plug-in takes (" +
             std::to_string(sizeof buffer - 1) + " bytes)";
    return 0;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  const int result = host.make_directory(panel, buffer, op_mode);
  buffer[sizeof buffer - 1] = '\0';
  *final_name = buffer;
  std::string reason;
  if (!relist_plugin_panel(host, panel, &reason) && result) *error = reason;
  return result;
}

int plugins_menu_index(PluginHost& host, const std::string& wanted) {
  const PluginInfo info = host.plugin_info();
  if (info.PluginMenuStrings == nullptr) return -1;
  for (int i = 0; i < info.PluginMenuStringsNumber; ++i) {
    if (info.PluginMenuStrings[i] != nullptr && wanted == info.PluginMenuStrings[i]) return i;
  }
  return -1;
}

}  // namespace host
