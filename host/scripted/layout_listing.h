// The plug-in's layout read through its panel, as a user browsing it would: every folder
// listed with GetFindData, entered and left with SetDirectory, depth first in the order
// the panel lists the entries; and each entry as one line of tab-separated text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/host_api.h"
#include "host/core/plugin_host.h"

namespace host {

struct LayoutEntry {
  std::string path;  // from the root, names escaped (escaped_name) and joined by "/";
                     // a folder's ends in "/"
  bool folder = false;
  uint64_t size = 0;  // files: bytes
  uint32_t attributes = 0;
};

// Attributes as five letters in fixed places, "-" where the bit is clear: d folder,
// r read-only, h hidden, s system, a archive; any other bits follow as "+" and eight hex
// digits.
std::string attribute_letters(uint32_t attributes);

// "PATH<tab>SIZE<tab>ATTRIBUTES", SIZE "-" for a folder; no line end.
std::string layout_line(const LayoutEntry& entry);

// Deepest folder level the walk enters; a plug-in whose folders nest deeper (or list
// themselves) is reported, not followed for ever.
constexpr int kMaxLayoutDepth = 256;

// Walks the layout from the folder the panel shows now (its root when just opened),
// calling `visit` for each entry ("." and ".." left out), a folder before its contents.
// A folder that cannot be listed or entered is described in *errors and the walk goes on;
// when the panel cannot get back to a folder's parent the walk stops there (returns false,
// the reason in *errors). Returns true when every folder was listed. With `file_paths`
// false a file's entry comes without its path (a folder's still has one): a walk that only
// counts and sums need not build a path per file.
bool walk_layout(PluginHost& host, PanelHandle panel,
                 const std::function<void(const LayoutEntry&)>& visit,
                 std::vector<std::string>* errors, bool file_paths = true);

struct LayoutSummary {
  uint64_t folders = 0;
  uint64_t files = 0;
  uint64_t bytes = 0;  // of the files

  void add(const LayoutEntry& entry);
};

// "3 files in 1 folder".
std::string files_in_folders(const LayoutSummary& summary);

}  // namespace host
