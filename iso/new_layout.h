// Starting a new layout, empty or continuing the last session of a disc.
#pragma once

namespace ortolan {

// Runs the new-layout dialog and, when confirmed, replaces the layout.
void start_new_layout();

}  // namespace ortolan
