// The write driver's recorder half: the disc checked (erased first when asked and it is a
// rewritable disc that is not blank; refused when closed or too small, with a retry for
// another disc), the image burnt by the write engine, and the outcome shown.
#pragma once

#include "recorder/write_job.h"

namespace ortolan {

// Burns the layout onto recorder `chosen_recorder` (drive_count when none was chosen) with
// the options of `job`. A write that names no recorder of the drive table is refused with
// a box before any command. Shows every outcome; the caller ends the operation. True when
// the image was burnt (its success box shown).
bool burn_to_recorder(WriteJob job, int chosen_recorder);

}  // namespace ortolan
