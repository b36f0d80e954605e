// The write driver: carries out a confirmed write dialog. It fills the write job from the
// saved settings, lays the image out and hands it to the write engine, and shows the
// outcome.
#pragma once

#include "api/host_api.h"
#include "recorder/write_job.h"

namespace ortolan {

// The job the saved settings describe. The target (image path or recorder) and the disc
// position are left to the caller.
WriteJob job_from_settings();

// Carries out the write the dialog in `items` confirmed, to the image file of its item 10
// or to the recorder `chosen_recorder` (drive_count when none was chosen), shows the outcome
// and ends the operation (end_write_operation). Host thread only.
void write_driver(int chosen_recorder, const FarDialogItem* items);

// The end of every write operation, done or not: draws the saved screen back and discards
// the layout computed for the write.
void end_write_operation();

}  // namespace ortolan
