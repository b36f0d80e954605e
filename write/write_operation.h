// Writing the layout: the write dialog, then the write to an image file or a recorder.
#pragma once

namespace ortolan {

// Runs the write dialog and, when confirmed, the write to its end.
void write_operation();

}  // namespace ortolan
