// Erasing a rewritable disc, minimally (the areas that make it count as empty) or
// completely, for the erase dialog or before a write that asks for it.
#pragma once

#include <cstdint>

namespace ortolan {

// Blanks the disc in recorder `index` of the drive table: completely when `full`, else
// minimally. The medium is locked while it runs and not ejected. 0; 1 no such recorder
// (nothing is sent); 4 no memory or event for the commands; 10 the drive is busy, or
// refused the write parameters or the blank (last_sense holds the sense); 122 the disc is
// write-once (nothing is erased). Also left in engine_status.
int32_t erase_disc(int32_t index, bool full);

}  // namespace ortolan
