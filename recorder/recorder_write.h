// A write job carried out on the disc in a recorder: the drive prepared (medium locked,
// speed, write parameters), the image producer and the writer thread streaming through the
// transfer ring while the calling thread reports the buffers and watches for Esc, then the
// track and the session closed, the medium released and, if asked, ejected.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace ortolan {

// Burns the image `producer` makes for `job` onto recorder job.drive_index. Returns the
// write's status (also left in engine_status): 0; 1 the job names no recorder of the drive
// table; 4 no memory for the ring, the staging buffer or a thread; 10 a command failed
// (last_sense holds its sense; 0 when the producer failed on its own, e.g. a source file
// that could not be opened); 18 cancelled with Esc. Source files that changed while they
// were read do not fail the burn: the stream completes them, and the driver reports them.
int32_t burn_image(const WriteJob& job, ImageProducer producer);

}  // namespace ortolan
