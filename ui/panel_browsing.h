// The layout in a host panel: listing a folder, changing folders, describing the panel,
// and moving the other Ortolan panel out of a folder that is about to go. The panel
// operations below do the work of the entry points of the same names; each works in the
// folder of `panel`'s instance and leaves its result in last_status.
#pragma once

#include <cstdint>
#include <string>

#include "api/host_api.h"

namespace ortolan {

// The host's 100-ns file time of a directory-record date taken as UTC.
FileTime file_time_of_record_date(const uint8_t date[7]);

// The folder text of the current folder: "\" at the root, else "\name\name".
std::string current_folder_text();

// Before a folder `name` of image_tree.current_dir goes away (deleted or moved) in the panel of
// `panel`: when the other Ortolan panel shows that folder or something inside it, the other
// panel is moved to image_tree.current_dir.
void lift_other_instance(PanelHandle panel, const char* name);

// The items of the panel's folder ("..", then its entries) in a listing the host frees with
// free_find_data. 1 done; 0 no folder to list, or no memory (a box unless op_mode is quiet).
int get_find_data(PanelHandle panel, PluginPanelItem** items, int* item_count, int op_mode);
void free_find_data(PluginPanelItem* items);

// Changes the panel's folder to `dir` (a name, "..", or a path from the root). 1 done; 0
// refused (a box unless op_mode is quiet).
int set_directory(PanelHandle panel, const char* dir, int op_mode);

// The panel's folder text, title, format and key bar; the texts stay valid until the next
// call.
void get_open_plugin_info(PanelHandle panel, OpenPluginInfo* info);

// True when the host's operation mode asks for no boxes (silent, or a file search).
inline bool quiet_mode(int op_mode) { return (op_mode & (OP_MODE_SILENT | OP_MODE_FIND)) != 0; }

}  // namespace ortolan
