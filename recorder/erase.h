// Erasing a rewritable disc, minimally or completely.
#pragma once

namespace ortolan {

// Runs the erase dialog and, when confirmed, the erase.
void erase_dialog();

}  // namespace ortolan
