#include "host/core/local_panel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/entry_info.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace host {
namespace {

// Seconds from 1601-01-01 to 1970-01-01, and file-time ticks (100 ns) per second.
constexpr int64_t kEpochDifference = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

std::string joined(const std::string& folder, const std::string& name) {
  return platform::path_join(folder, name);
}

bool is_parent_item(const PluginPanelItem& item) {
  return std::strcmp(item.FindData.FileName, "..") == 0;
}

bool is_folder_item(const PluginPanelItem& item) {
  return (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

PluginPanelItem parent_item() {
  PluginPanelItem item{};
  item.FindData.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  std::memcpy(item.FindData.FileName, "..", 3);
  return item;
}

}  // namespace

FileTime file_time_from_unix(int64_t seconds, int64_t nanoseconds) {
  // Carry whole seconds out of the nanoseconds so that the sum below stays exact.
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  uint64_t ticks;
  if (seconds < -kEpochDifference) {
    ticks = 0;
  } else {
    const uint64_t since_1601 = static_cast<uint64_t>(seconds + kEpochDifference);
    const uint64_t fraction = static_cast<uint64_t>(nanoseconds) / 100;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (since_1601 > (kMax - fraction) / kTicksPerSecond) {
      ticks = kMax;
    } else {
      ticks = since_1601 * kTicksPerSecond + fraction;
    }
  }
  return FileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

bool local_item(const std::string& folder, const std::string& name, PluginPanelItem* item,
                std::string* error) {
  const std::string path = joined(folder, name);
  if (name.size() >= sizeof item->FindData.FileName) {
    *error = path + ": the name is longer than a panel item holds (" +
             std::to_string(sizeof item->FindData.FileName - 1) + " bytes)";
    return false;
  }
  platform::EntryInfo status{};
  if (!platform::entry_info(path.c_str(), &status)) {
    *error = path + ": " + platform::system_reason(errno);
    return false;
  }
  *item = PluginPanelItem{};
  FileFindData& data = item->FindData;
  if (status.folder) {
    data.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    data.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    // A dangling link has no size of its own to show.
    data.FileSizeHigh = static_cast<uint32_t>(status.size >> 32);
    data.FileSizeLow = static_cast<uint32_t>(status.size);
  }
  if (!status.owner_writable) data.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.') data.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  data.LastWriteTime = file_time_from_unix(status.modified.seconds, status.modified.nanoseconds);
  data.LastAccessTime = file_time_from_unix(status.accessed.seconds, status.accessed.nanoseconds);
  data.CreationTime = file_time_from_unix(status.created.seconds, status.created.nanoseconds);
  std::memcpy(data.FileName, name.c_str(), name.size() + 1);
  item->NumberOfLinks = status.links;
  return true;
}

bool local_item_before(const PluginPanelItem& a, const PluginPanelItem& b) {
  if (is_parent_item(a) != is_parent_item(b)) return is_parent_item(a);
  if (is_folder_item(a) != is_folder_item(b)) return is_folder_item(a);
  const char* x = a.FindData.FileName;
  const char* y = b.FindData.FileName;
  for (; *x && *y; ++x, ++y) {
    if (folded(*x) != folded(*y)) break;
  }
  if (folded(*x) != folded(*y)) {
    return static_cast<unsigned char>(folded(*x)) < static_cast<unsigned char>(folded(*y));
  }
  return std::strcmp(a.FindData.FileName, b.FindData.FileName) < 0;
}

bool list_local_folder(const std::string& folder, std::vector<PluginPanelItem>* items,
                       std::vector<std::string>* skipped, std::string* error) {
  platform::DirectoryListing* listing = platform::directory_open(folder.c_str());
  if (listing == nullptr) {
    *error = folder + ": " + platform::system_reason(errno);
    return false;
  }
  std::vector<PluginPanelItem> found;
  if (!platform::path_is_root(folder)) found.push_back(parent_item());
  std::string name;
  int kind = 0;
  while (platform::directory_next(listing, &name, &kind)) {
    PluginPanelItem item;
    std::string problem;
    if (local_item(folder, name, &item, &problem)) {
      found.push_back(item);
    } else if (skipped != nullptr) {
      skipped->push_back(problem);
    }
  }
  // The listing ends with errno 0; a reading error leaves its reason.
  const int reason = errno;
  platform::directory_close(listing);
  if (reason != 0) {
    *error = folder + ": " + platform::system_reason(reason);
    return false;
  }
  std::sort(found.begin(), found.end(), local_item_before);
  *items = std::move(found);
  return true;
}

bool show_local_folder(PanelState& panel, const std::string& folder, std::string* error) {
  const std::string path = platform::full_path(folder.c_str());
  if (path.empty()) {
    *error = "no folder given, or the current folder is unknown";
    return false;
  }
  if (path.size() >= PANEL_DIR_SIZE) {
    *error = path.substr(0, 64) + "...: the path is longer than a panel shows (" +
             std::to_string(PANEL_DIR_SIZE - 1) + " bytes)";
    return false;
  }
  std::vector<PluginPanelItem> items;
  if (!list_local_folder(path, &items, nullptr, error)) return false;
  panel.is_local = true;
  panel.is_plugin = false;
  panel.directory = path;
  panel.items = std::move(items);
  panel.selected.clear();
  panel.current_item = 0;
  return true;
}

bool refresh_local_panel(PanelState& panel, std::string* error) {
  std::vector<PluginPanelItem> items;
  if (!list_local_folder(panel.directory, &items, nullptr, error)) return false;
  std::vector<std::string> selected_names;
  for (int index : panel.selected) {
    if (index >= 0 && static_cast<size_t>(index) < panel.items.size()) {
      selected_names.push_back(item_name(panel.items[static_cast<size_t>(index)]));
    }
  }
  std::string current_name;
  if (panel.current_item >= 0 && static_cast<size_t>(panel.current_item) < panel.items.size()) {
    current_name = item_name(panel.items[static_cast<size_t>(panel.current_item)]);
  }
  panel.items = std::move(items);
  panel.selected.clear();
  const ItemIndex index_of(panel);
  for (const std::string& name : selected_names) {
    const int index = index_of.find(name);
    if (index >= 0) panel.selected.push_back(index);
  }
  std::sort(panel.selected.begin(), panel.selected.end());
  if (!set_current_item_by_name(panel, current_name)) panel.current_item = 0;
  return true;
}

std::string local_target_folder(const PanelState& panel, const std::string& path) {
  if (path.empty()) return std::string();
  if (platform::path_is_absolute(path) || panel.directory.empty()) {
    return platform::full_path(path.c_str());
  }
  return platform::full_path(joined(panel.directory, path).c_str());
}

}  // namespace host
