// Changing the layout from outside the panel: copying local files and folders in, making
// folders and deleting entries.
#pragma once

#include <cstdint>
#include <string>

#include "api/host_api.h"

namespace ortolan {

// Adds the local folder `path` with everything below it to image_tree.current_dir (merging into a
// folder of the same name). 0 done; -1 the folder was skipped; -2 the user cancelled
// everything; or a status that ended the walk.
int32_t add_folder(const std::string& path);

// The operations behind the entry points of the same names, in the folder of `panel`'s
// instance; each leaves its result in last_status. A quiet op_mode shows no box.

// Makes the folder (or path of folders) `name`, asking for it first when op_mode is 0 (the
// answer is written back into `name` when it fits). 1 done or cancelled; 0 refused.
int make_directory(PanelHandle panel, char* name, int op_mode);

// Copies the local items (of the host's current folder) in, asking about names that are
// taken or not allowed; items not taken stay selected. -2 when cancelled at a name that
// is taken, else 0. Moving (`move` not 0) is refused.
int put_files(PanelHandle panel, PluginPanelItem* items, int item_count, int move, int op_mode);

// Deletes the entries named by `items`, after asking unless op_mode is silent. 1 done; 0
// declined, or stopped at an entry that could not go.
int delete_files(PanelHandle panel, PluginPanelItem* items, int item_count, int op_mode);

}  // namespace ortolan
