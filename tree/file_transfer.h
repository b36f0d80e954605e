// Changing the layout from outside the panel: copying local files and folders in, making
// folders and deleting entries.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

// Adds the local folder `path` with everything below it to current_dir (merging into a
// folder of the same name). 0 done; -1 the folder was skipped; -2 the user cancelled
// everything; or a status that ended the walk.
int32_t add_folder(const std::string& path);

}  // namespace ortolan
