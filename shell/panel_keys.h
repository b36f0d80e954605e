// Keys pressed in an Ortolan panel (ProcessKey) and the two operations behind Enter and F6.
#pragma once

#include "api/host_api.h"

namespace ortolan {

// What ProcessKey does: runs the operation of a key pressed in `panel` (with the host's
// control state). 1 the key was handled; 0 the host handles it.
int process_key(PanelHandle panel, int key, unsigned control_state);

// Enter on a file added from disk: the other panel shows the folder of its source file.
// 1 done, 0 not applicable (the host then handles Enter); also left in last_status.
int show_source_folder(PanelHandle panel);

// F6: asks for a target and renames or moves the selected entries there.
void rename_or_move(PanelHandle panel);

}  // namespace ortolan
