// The image layout: every entry of the tree mapped onto 2048-byte sectors before the first
// byte is produced (ISO names, directory areas, path tables, file extents), so that the
// stream only writes what the layout decided.
#pragma once

#include <cstdint>

#include "iso/image_options.h"

namespace ortolan {

constexpr uint32_t SECTOR_SIZE = 2048;

// Lays the tree out with `options` and stores the image size in sectors in *total when given.
// A finished layout stands until release_layout: a second call only takes the options and
// returns 0 without a total. 0; 4 no memory; 5 a source file cannot be opened; 14 folders
// deeper than 8 levels with strict_iso and without Rock Ridge (with it they are relocated:
// deep_folders.h); 15 an ISO path longer than 255 characters; 101 the
// image would need more than 4,294,967,295 sectors; 106 more folders than a path table can
// number (65,535).
int32_t layout_image(const ImageOptions& options, uint32_t* total);

// Discards the layout (safe when there is none).
void release_layout();

// Bytes at the start of the root's Rock Ridge continuation area: the ER entry, and with
// session checksums the entries that tell a reader where the checksum array lies.
uint32_t root_continuation_size();

}  // namespace ortolan
