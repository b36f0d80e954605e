// Erasing a rewritable disc, minimally (the areas that make it count as empty) or
// completely, from the erase dialog or before a write that asks for it.
#pragma once

#include <cstdint>

#include "api/host_api.h"

namespace ortolan {

constexpr int ERASE_DIALOG_ITEMS = 8;
constexpr int ERASE_DIALOG_WIDTH = 42;
constexpr int ERASE_DIALOG_HEIGHT = 13;

enum EraseDialogItem : int {
  ERASE_ITEM_CONFIRM = 1,
  ERASE_ITEM_CANCEL = 2,
  ERASE_ITEM_FIRST_RECORDER = 3,  // recorder lines 3..6
  ERASE_ITEM_FULL = 7,
};

// Builds the erase dialog's items from the settings and the drive table.
void build_erase_dialog(FarDialogItem items[ERASE_DIALOG_ITEMS]);

// Runs the erase dialog and, when confirmed, the erase, with the box shown while it runs
// and the sense warning when it fails. The chosen recorder and mode are saved, also after a
// failed erase; a cancelled dialog changes nothing.
void erase_dialog();

// Blanks the disc in recorder `index` of the drive table: completely when `full`, else
// minimally. The medium is locked while it runs and not ejected. 0; 1 no such recorder
// (nothing is sent); 4 no memory or event for the commands; 10 the drive is busy, or
// refused the write parameters or the blank (last_sense holds the sense); 122 the disc is
// write-once (nothing is erased). Also left in engine_status.
int32_t erase_disc(int32_t index, bool full);

}  // namespace ortolan
