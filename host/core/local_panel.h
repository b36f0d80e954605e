// A panel that shows a folder of the local file system, as the file manager's own file
// panel does: its items are the folder's entries in the host's item form, folders first,
// then files, each group by name; below a root a ".." item leads to the parent.
//
// Item fields: FILE_ATTRIBUTE_DIRECTORY for folders (symbolic links followed),
// FILE_ATTRIBUTE_ARCHIVE for everything else, FILE_ATTRIBUTE_READONLY when the owner may
// not write, FILE_ATTRIBUTE_HIDDEN for names starting with a dot; the size of files in
// the two size halves; the last-write time as 100-ns intervals since 1601-01-01 UTC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/host_api.h"
#include "host/core/panels.h"

namespace host {

// `seconds` and `nanoseconds` since 1970-01-01 UTC as the host's file time. Times before
// 1601 give 0, times past the last representable one give the largest.
FileTime file_time_from_unix(int64_t seconds, int64_t nanoseconds);

// The item for entry `name` of `folder` (a dangling symbolic link is a file of size 0).
// Returns false with a reason in *error when the entry does not exist or cannot be
// examined, or when its name does not fit FileName (refused, never cut).
bool local_item(const std::string& folder, const std::string& name, PluginPanelItem* item,
                std::string* error);

// Whether `a` is listed before `b`: ".." first, then folders, then files; within a group
// by name with ASCII letters folded, ties broken by the exact bytes.
bool local_item_before(const PluginPanelItem& a, const PluginPanelItem& b);

// The entries of `folder` (absolute) as items in panel order, ".." first unless it is a root.
// Entries that cannot be shown are left out and described in *skipped (may be null).
// Returns false with a reason in *error when the folder cannot be listed.
bool list_local_folder(const std::string& folder, std::vector<PluginPanelItem>* items,
                       std::vector<std::string>* skipped, std::string* error);

// Makes `panel` a local panel showing `folder` (made absolute against the process's
// current folder, "." and ".." taken by their text): its items listed, nothing selected,
// the cursor on the first item. A folder that cannot be listed, or whose path does not
// fit PanelInfo::CurDir, is refused with a reason in *error and leaves the panel as it was.
bool show_local_folder(PanelState& panel, const std::string& folder, std::string* error);

// Reads the folder a local panel shows again, keeping the selection and the cursor on the
// items of the same names (the cursor goes to the first item when its item is gone).
// Returns false (panel unchanged) when the folder cannot be listed any more.
bool refresh_local_panel(PanelState& panel, std::string* error);

// The folder a local panel is to show when asked for `path`: `path` as is when it starts
// at a root, else relative to the folder the panel shows; "." and ".." taken by their text.
std::string local_target_folder(const PanelState& panel, const std::string& path);

}  // namespace host
