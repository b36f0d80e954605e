// The layout in a host panel: listing a folder, changing folders, describing the panel,
// and moving the other Ortolan panel out of a folder that is about to go.
#pragma once

#include <cstdint>
#include <string>

#include "api/host_api.h"

namespace ortolan {

// The host's 100-ns file time of a directory-record date taken as UTC.
FileTime file_time_of_record_date(const uint8_t date[7]);

// The folder text of the current folder: "\" at the root, else "\name\name".
std::string current_folder_text();

// Before a folder `name` of current_dir goes away (deleted or moved) in the panel of
// `panel`: when the other Ortolan panel shows that folder or something inside it, the other
// panel is moved to current_dir.
void lift_other_instance(PanelHandle panel, const char* name);

// True when the host's operation mode asks for no boxes (silent, or a file search).
inline bool quiet_mode(int op_mode) { return (op_mode & (OP_MODE_SILENT | OP_MODE_FIND)) != 0; }

}  // namespace ortolan
