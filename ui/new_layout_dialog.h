// Starting a new layout, empty or continuing the last session of a disc.
#pragma once

#include "ui/recorder_choice.h"

namespace ortolan {

// The new-layout dialog is a recorder choice; its check box continues the last session of
// the disc in the chosen recorder.
constexpr int NEW_LAYOUT_ITEM_CONTINUE = RECORDER_CHOICE_OPTION;

// Runs the new-layout dialog and, when confirmed, replaces the layout with an empty one
// or, with "continue" ticked, with the last session of the disc in the chosen recorder.
// An import that fails is shown as a warning and the old layout stays as it was (panels
// and all). Otherwise both panels are pointed at the new root and the active one is
// updated. The choices are saved; a cancelled dialog changes nothing.
void start_new_layout();

}  // namespace ortolan
