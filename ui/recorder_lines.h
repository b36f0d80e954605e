// The recorder lines of the erase and new-layout dialogs: one radio button a listed
// recorder, message 53 where none is.
#pragma once

#include "api/host_api.h"

namespace ortolan {

// The recorders of the drive table a dialog can list (0..MAX_DRIVES).
int listed_recorder_count();

// Fills the MAX_DRIVES lines from `lines` on: a radio group of the listed recorders, the
// one numbered `remembered` selected and focused (none when it is not listed any more),
// the placeholder text where no recorder is.
void fill_recorder_lines(FarDialogItem* lines, int remembered);

// The first selected of the listed recorders' lines, or listed_recorder_count() when none is.
int chosen_recorder_line(const FarDialogItem* lines);

}  // namespace ortolan
