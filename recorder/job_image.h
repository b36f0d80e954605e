// The image of a write job, produced into the write engine's output: the image file a write
// to a file has open, else the transfer ring a burn's writer thread empties.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace ortolan {

// produce_image (iso/image_stream.h) with the job's image options into the engine's output
// (ring_put). For a recorder it first takes the job's producer priority and reports the
// image's size, against which the recorder's progress counts; it ends by telling the write
// engine the producer has finished. An ImageProducer.
int32_t produce_job_image(WriteJob job);

}  // namespace ortolan
