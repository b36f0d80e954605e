// The write engine: carries out one write job, streaming the image from a producer into an
// image file or onto the disc in a recorder.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace platform {
struct FileStatus;
}

namespace ortolan {

// The status of the running write (also of an erase); the writer thread sets it too.
extern int32_t engine_status;

// Runs `job` with `producer`: into the file job.image_path, or onto the disc in recorder
// job.drive_index when that is null (recorder_write.h). 0 success; 1 no producer or no
// such recorder; 4 no memory for the ring; 10 a SCSI command failed (last_sense holds its
// sense) or the image file could not be created or written (the path and the system's
// reason are then the status detail); 18 cancelled with Esc; for an image file, otherwise
// whatever the producer returned.
int32_t run_write_job(const WriteJob& job, ImageProducer producer);

// The file that writing an image to `path` replaces or writes into, as it is now: the one
// that symbolic links at `path` lead to, or the file behind an inherited descriptor
// (standard output). False when there is none yet.
bool image_target_status(const char* path, platform::FileStatus* status);

}  // namespace ortolan
