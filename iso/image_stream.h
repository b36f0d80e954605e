// The image stream: the whole ISO 9660 image (with its Joliet supplement when the job asks
// for it) produced front to back through ring_put, the file data read from the local
// files as it goes. Never holds the image whole.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace ortolan {

// Produces the image for `job`: lays the tree out (unless a layout stands), writes it, and
// releases the layout. 0; 3 no tree; 4, 5, 14, 15 the layout failed; 10 the output refused
// the data or a source file could not be opened.
int32_t produce_image(WriteJob job);

}  // namespace ortolan
