// Starting a new layout, empty or continuing the last session of a disc.
#pragma once

#include "api/host_api.h"

namespace ortolan {

constexpr int NEW_LAYOUT_DIALOG_ITEMS = 8;
constexpr int NEW_LAYOUT_DIALOG_WIDTH = 42;
constexpr int NEW_LAYOUT_DIALOG_HEIGHT = 13;

enum NewLayoutDialogItem : int {
  NEW_LAYOUT_ITEM_CONFIRM = 1,
  NEW_LAYOUT_ITEM_CANCEL = 2,
  NEW_LAYOUT_ITEM_FIRST_RECORDER = 3,  // recorder lines 3..6
  NEW_LAYOUT_ITEM_CONTINUE = 7,
};

// Builds the new-layout dialog's items from the settings and the drive table.
void build_new_layout_dialog(FarDialogItem items[NEW_LAYOUT_DIALOG_ITEMS]);

// Runs the new-layout dialog and, when confirmed, replaces the layout with an empty one
// or, with "continue" ticked, with the last session of the disc in the chosen recorder.
// An import that fails is shown as a warning and the old layout stays as it was (panels
// and all). Otherwise both panels are pointed at the new root and the active one is
// updated. The choices are saved; a cancelled dialog changes nothing.
void start_new_layout();

}  // namespace ortolan
