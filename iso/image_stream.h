// The image stream: the whole ISO 9660 image (with its Joliet supplement when the options
// ask for it) produced front to back into a sink, the file data read from the local files
// as it goes. Never holds the image whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iso/image_options.h"
#include "iso/image_sink.h"
#include "iso/session_checksums.h"

namespace ortolan {

// Produces the image with `options` into `sink`: lays the tree out (unless a layout stands),
// writes it, and releases the layout; sink.finish() comes last, whatever the outcome. 0;
// 3 no tree; 4, 5, 14, 15 the layout failed; 10 the sink refused the data or a source file
// could not be opened.
int32_t produce_image(const ImageOptions& options, ImageSink& sink);

// The source files that the last produce_image found changed since the layout measured
// them (another size or last-write time, or more or less data than measured). The image
// still holds each as the layout described it: its recorded length, completed with zeros or
// cut, so it is whole but those files are not what they are now.
struct ChangedSources {
  size_t count = 0;
  std::string first;  // the first one's path, in data order
};
// Read after produce_image has returned (on its thread, or after joining it).
const ChangedSources& changed_sources();

// After a produce_image with `verify` that wrote the whole image: the MD5 of
// each run of RANGE_BLOCKS blocks from the image's first, as it was streamed.
const std::vector<RangeDigest>& streamed_ranges();

}  // namespace ortolan
