// The write engine: carries out one write job, streaming the image from a producer into an
// image file or onto the disc in a recorder.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace ortolan {

// The status of the running write (also of an erase); the writer thread sets it too.
extern int32_t engine_status;

// Runs `job` with `producer`: into the file job.image_path, or onto the disc in recorder
// job.drive_index when that is null (recorder_write.h). 0 success; 1 no producer or no
// such recorder; 4 no memory for the ring; 10 a SCSI command failed (last_sense holds its
// sense) or the image file could not be created or written; 18 cancelled with Esc; for an
// image file, otherwise whatever the producer returned.
int32_t run_write_job(const WriteJob& job, ImageProducer producer);

// True when the last run_write_job could not create its image file (the producer did not
// run), as opposed to a write that failed on the way.
bool image_output_refused();

}  // namespace ortolan
