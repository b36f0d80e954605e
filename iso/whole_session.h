// Which session of a disc a new layout continues: the last one that holds a whole ISO 9660
// volume. A burn that was interrupted leaves its cut-off track behind, in a session left
// open (the next write closes it) or, once that is closed, in a session of its own whose
// volume claims blocks that were never recorded. Continuing such a session would refer to
// data that is not on the disc; the session before it still holds every file the disc had.
#pragma once

#include <cstdint>

#include "iso/sector_source.h"

namespace ortolan {

struct SessionChoice {
  uint32_t number = 0;        // the session continued, from 1; 0 when none holds a volume
  uint32_t start = 0;         // its first block
  uint32_t end = 0;           // the block after its last recorded track (DiscSession)
  uint8_t first_track = 0;    // its first track's number
  bool left_open = false;     // the disc's last session holds tracks and was not closed
  bool cut_off_after = false; // closed sessions after the one chosen hold cut-off volumes
};

// Finds the session to continue on the disc `source` reads into `choice`. 0, also when no
// session holds a whole volume but one was left open or cut off (number 0: there is
// nothing to continue, the layout starts empty); 11 a descriptor sector inside a session
// cannot be read; 12 no session at all (a blank disc) or the table of contents cannot be
// read. A session whose sectors hold no volume descriptor is left to the import to report
// (13): only a volume that is cut off is passed over.
int32_t choose_session(SectorSource& source, SessionChoice* choice);

// After an import that went through: a note when the layout continues another session than
// the disc's last one (the last left open or cut off), naming the session continued, or
// that there is none and the layout starts empty. Nothing otherwise.
void show_session_choice_note(const SessionChoice& choice);

}  // namespace ortolan
