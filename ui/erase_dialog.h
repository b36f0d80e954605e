// The erase dialog: which recorder's disc is erased, and whether completely.
#pragma once

#include "api/host_api.h"
#include "ui/recorder_choice.h"

namespace ortolan {

// The erase dialog is a recorder choice; its check box erases the disc completely rather
// than minimally.
constexpr int ERASE_ITEM_FULL = RECORDER_CHOICE_OPTION;

// Builds the erase dialog's items from the settings and the drive table.
void build_erase_dialog(FarDialogItem items[RECORDER_CHOICE_ITEMS]);

// Runs the erase dialog and, when confirmed, the erase, with the box shown while it runs
// and the sense warning when it fails. The chosen recorder and mode are saved, also after a
// failed erase; a cancelled dialog changes nothing.
void erase_dialog();

}  // namespace ortolan
