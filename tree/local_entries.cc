#include "tree/local_entries.h"

#include <algorithm>
#include <string_view>

#include "base/plugin_state.h"
#include "base/status.h"
#include "tree/image_tree.h"
#include "tree/link_entries.h"
#include "tree/long_names.h"

namespace ortolan {

namespace {

// Whether `name` holds '\\' or '/', looked for byte by byte (a search for either costs a
// call per byte).
bool holds_separator(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; });
}

}  // namespace

int32_t add_link_named(const std::string& full_path, const std::string& name) {
  platform::FileStatus link;
  std::string target;
  if (!platform::link_status(full_path.c_str(), &link, &target) ||
      link_entries(target, nullptr) > LINK_ENTRIES_MAX) {
    return set_status(STATUS_SOURCE_UNREADABLE);
  }
  return add_link(name, target, link);
}

int32_t add_file_named(platform::DirectoryListing* listing, const std::string& full_path,
                       const std::string& name, const platform::FileStatus* measured,
                       bool link) {
  if (link) return add_link_named(full_path, name);
  if (unix_names) return add_file_from(listing, full_path.c_str(), name.c_str(), measured, true);
  if (holds_separator(name)) return set_status(STATUS_BAD_CHARACTER);
  return add_file_from(listing, full_path.c_str(), name.c_str(), measured);
}

int32_t make_local_folder(const std::string& name, ImageNode** made) {
  if (unix_names) return make_folder_named(name, made);
  if (holds_separator(name)) return set_status(STATUS_BAD_CHARACTER);
  const int32_t status = make_dir_path(name.c_str());
  *made = status == STATUS_OK ? find_child(image_tree.current_dir, name) : nullptr;
  return status;
}

void read_local_folder(platform::DirectoryListing* listing, bool follow_links,
                       std::vector<LocalEntry>* entries, std::vector<const LocalEntry*>* sorted) {
  LocalEntry entry;
  while (platform::directory_next_entry(listing, &entry.name, &entry.kind, follow_links)) {
    entries->push_back(entry);
  }
  // Pointers are sorted: cheaper to move than the names.
  sorted->reserve(entries->size());
  for (const LocalEntry& each : *entries) sorted->push_back(&each);
  std::sort(sorted->begin(), sorted->end(), [](const LocalEntry* a, const LocalEntry* b) {
    return compare_long_names(a->name, b->name) < 0;
  });
}

platform::DirectoryListing* kept_listing(size_t depth, platform::DirectoryListing* listing) {
  if (depth >= MAX_OPEN_LISTINGS) {
    platform::directory_close(listing);
    return nullptr;
  }
  return listing;
}

}  // namespace ortolan
