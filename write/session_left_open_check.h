// The disc check's part for a session that an interrupted burn left open: a write closes it
// first, so that its own session is one that readers find, and says so; a test write
// closes nothing, counts the room the close would take and says that a real write closes
// it.
#pragma once

#include <cstdint>

#include "recorder/write_job.h"

namespace ortolan {

// What became of a session left open, for the note after the write.
enum class LeftOpenSession { kNone, kClosed, kWouldBeClosed };

// Closes the session left open on the disc in the recorder of `job`, with a box on the
// screen while the drive closes it. True when it was closed: the disc is to be checked
// again. False, with the drive's refusal shown, when it could not be closed: nothing is
// written then.
bool close_session_before_write(const WriteJob& job);

// The note after the write: the session was closed before it, or (a test write) would be.
// Nothing for kNone.
void show_left_open_note(LeftOpenSession session);

}  // namespace ortolan
