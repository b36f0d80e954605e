/*
 * Walks a layout depth first through a single panel, deleting the matches of each folder before
 * entering the folders that remain. The panel's current folder is the state all levels share: each
 * step down is paired with a step to "..". When that step back fails the whole walk stops, since
 * later names would be looked up in the wrong folder; other failures are reported and passed over.
 */
#include "host/scripted/layout_exclude.h"

#include <vector>

#include "host/core/panels.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/layout_listing.h"

namespace host {
namespace {

// Silent: the plug-in asks nothing before it deletes.
constexpr int kSilent = 1;

struct Exclusion {
  PluginHost& host;
  PanelHandle panel;
  const ExcludePatterns& excludes;
  const std::function<void(const std::string&)>& error;
  size_t removed = 0;

  // The folder the panel shows, at `prefix` below where the walk began ("" or ending in
  // "/"), and the folders below it. False when the walk has lost its place.
  bool folder(const std::string& prefix, int depth) {
    std::string reason;
    if (!relist_plugin_panel(host, panel, &reason)) {
      error("cannot list /" + printable(prefix) + ": " + reason);
      return true;
    }
    // Names are copied out before anything is deleted or entered, because listing a folder further
    // down replaces the panel's items.
    std::vector<std::string> matched, folders;
    for (const PluginPanelItem& item : host.panels().active.items) {
      const std::string name = item_name(item);
      if (name == "." || name == "..") continue;
      const bool is_folder = (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // With the prefix "src/", an entry "a.o" is tried as "a.o" and as "src/a.o". A matched
      // folder is deleted whole and never entered.
      if (excludes.excludes(name, prefix + name, is_folder)) {
        matched.push_back(name);
      } else if (is_folder) {
        folders.push_back(name);
      }
    }
    if (!matched.empty()) {
      std::string problem;
      if (host_delete(matched, &problem)) {
        // A folder counts as one here, however much it holds.
        removed += matched.size();
      } else {
        error("cannot leave out " + std::to_string(matched.size()) + " entries of /" +
              printable(prefix) + (problem.empty() ? "" : ": " + problem));
      }
    }
    for (const std::string& name : folders) {
      const std::string path = prefix + name + "/";
      if (depth + 1 > kMaxLayoutDepth) {
        error("not entering /" + printable(path) + ": folders nest deeper than " +
              std::to_string(kMaxLayoutDepth) + " levels");
        continue;
      }
      if (!host.set_directory(panel, name.c_str(), 0)) {
        error("cannot enter /" + printable(path));
        continue;
      }
      // False goes straight up through every level, with no further "..".
      if (!folder(path, depth + 1)) return false;
      if (!host.set_directory(panel, "..", 0)) {
        error("cannot go back up from /" + printable(path));
        return false;
      }
    }
    return true;
  }

  bool host_delete(const std::vector<std::string>& names, std::string* problem) {
    return delete_in_plugin(host, panel, names, kSilent, problem) != 0;
  }
};

}  // namespace

size_t exclude_from_layout(PluginHost& host, PanelHandle panel, const ExcludePatterns& excludes,
                           const std::function<void(const std::string&)>& error) {
  if (excludes.empty()) return 0;
  Exclusion exclusion{host, panel, excludes, error};
  exclusion.folder("", 1);
  // The panel's items may still be those of the last folder listed, so the folder now shown is
  // read again.
  std::string reason;
  if (!relist_plugin_panel(host, panel, &reason)) error(reason);
  return exclusion.removed;
}

}  // namespace host
