/*
 * Streams a layout's entries to a visitor depth first, each folder ahead of what it holds, and
 * turns entries into text lines and totals. The walk's two methods call each other: one lists the
 * folder shown, the other enters a subfolder and comes back. Both rely on the panel's current
 * folder, so a failed return ends the walk, while other failures only mark it incomplete.
 */
#include "host/scripted/layout_listing.h"

#include <cstdio>
#include <cstring>

#include "host/core/panels.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"

namespace host {
namespace {

// Has to name the same bits as the letters set in attribute_letters: a bit only here would vanish
// from the text, one only there would show twice.
constexpr uint32_t kLetterBits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE;

// The walk's state: the stream of entries and the problems met.
struct Walk {
  PluginHost& host;
  PanelHandle panel;
  const std::function<void(const LayoutEntry&)>& visit;
  std::vector<std::string>& errors;
  bool file_paths;
  bool complete = true;

  // Lists the folder the panel shows (`prefix` is its path, "" or ending in "/") and walks
  // into its folders. Returns false when the walk has lost its place and must stop.
  bool folder(const std::string& prefix, int depth) {
    // Each item is looked at once, in the plug-in's own memory: a folder of many files is
    // not copied.
    PluginListing items;
    std::string reason;
    if (!list_plugin_folder(host, panel, 0, &items, &reason)) {
      errors.push_back("cannot list /" + prefix + ": " + reason);
      complete = false;
      return true;
    }
    // One entry reused from item to item, keeping its path's storage.
    LayoutEntry entry;
    for (const PluginPanelItem& item : items) {
      const char* const text = item.FindData.FileName;
      // The length is bounded by the array, so a name that fills it without a terminating zero is
      // still read correctly.
      const std::string_view name(text, strnlen(text, sizeof item.FindData.FileName));
      if (name == "." || name == "..") continue;
      entry.attributes = item.FindData.FileAttributes;
      entry.folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (entry.folder || file_paths) {
        entry.path.assign(prefix);
        entry.path += escaped_name(name);
        if (entry.folder) entry.path += '/';
      } else {
        // The entry is reused, so a file would otherwise carry the path of an earlier one.
        entry.path.clear();
      }
      // Widened before the shift, which would push a 32-bit value out entirely. High 1 and low 5
      // give 4294967301.
      entry.size = entry.folder ? 0
                                : (uint64_t{item.FindData.FileSizeHigh} << 32) |
                                      item.FindData.FileSizeLow;
      // The visitor must copy whatever it keeps, since the next item overwrites this entry.
      visit(entry);
      // The plain name enters the folder; the escaped path serves as prefix and in messages. That
      // path stays unchanged during the descent, as each level fills an entry of its own.
      if (entry.folder && !subfolder(std::string(name), entry.path, depth + 1)) return false;
    }
    return true;
  }

  bool subfolder(const std::string& name, const std::string& path, int depth) {
    if (depth > kMaxLayoutDepth) {
      errors.push_back("not entering /" + path + ": folders nest deeper than " +
                       std::to_string(kMaxLayoutDepth) + " levels");
      complete = false;
      // True although the folder was skipped: the panel has not moved, so the remaining siblings
      // can still be walked.
      return true;
    }
    if (!host.set_directory(panel, name.c_str(), 0)) {
      errors.push_back("cannot enter /" + path);
      complete = false;
      return true;
    }
    if (!folder(path, depth)) return false;
    if (!host.set_directory(panel, "..", 0)) {
      errors.push_back("cannot go back up from /" + path + "; the listing stops here");
      complete = false;
      return false;
    }
    return true;
  }
};

}  // namespace

// A hidden folder gives "d-h--". Bits without a letter follow in hex, so 0x800 alone gives
// "-----+00000800".
std::string attribute_letters(uint32_t attributes) {
  std::string letters = "-----";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) letters[0] = 'd';
  if (attributes & FILE_ATTRIBUTE_READONLY) letters[1] = 'r';
  if (attributes & FILE_ATTRIBUTE_HIDDEN) letters[2] = 'h';
  if (attributes & FILE_ATTRIBUTE_SYSTEM) letters[3] = 's';
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) letters[4] = 'a';
  if (const uint32_t other = attributes & ~kLetterBits) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "+%08x", other);
    letters += hex;
  }
  return letters;
}

// A plain folder "src/" gives "src/", "-" and "d----", parted by tabs.
std::string layout_line(const LayoutEntry& entry) {
  return entry.path + '\t' + (entry.folder ? std::string("-") : std::to_string(entry.size)) + '\t' +
         attribute_letters(entry.attributes);
}

// False means something was missed, even if the walk went on to the end.
bool walk_layout(PluginHost& host, PanelHandle panel,
                 const std::function<void(const LayoutEntry&)>& visit,
                 std::vector<std::string>* errors, bool file_paths) {
  Walk walk{host, panel, visit, *errors, file_paths};
  walk.folder("", 0);
  return walk.complete;
}

void LayoutSummary::add(const LayoutEntry& entry) {
  if (entry.folder) {
    ++folders;
  } else {
    ++files;
    bytes += entry.size;
  }
}

std::string files_in_folders(const LayoutSummary& summary) {
  return std::to_string(summary.files) + (summary.files == 1 ? " file" : " files") + " in " +
         std::to_string(summary.folders) + (summary.folders == 1 ? " folder" : " folders");
}

}  // namespace host
