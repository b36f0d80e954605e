// A session that a burn left open when it was interrupted: cancelled, a WRITE or the cache's
// flush failing, an image producer that failed, or the program ended between closing the
// track and closing the session. The session holds the cut-off track (closed by the write's
// clean-up, or still open), and a track added to it would be found by no reader: readers
// take a session's file system from the session's first track. Closed around what it
// holds, it becomes a session of its own (a lead-out and the next lead-in take their room
// on the disc), and the next write starts the session after it, which readers do find.
#pragma once

#include <cstdint>

namespace ortolan {

// Blocks a closed session leaves before the next one's first writable address: the
// lead-out (6750 after the first session, 2250 after later ones), the next lead-in (4500)
// and the next first track's pregap (150).
constexpr uint32_t FIRST_SESSION_GAP = 11400;
constexpr uint32_t LATER_SESSION_GAP = 6900;

// Whether READ DISC INFORMATION's reply `disc_information` tells of a last session that
// holds tracks and was not closed (bits 2-3 of byte 2: incomplete).
bool last_session_left_open(const uint8_t* disc_information);

// Whether READ TRACK INFORMATION's reply for the incomplete track tells that it holds data:
// the cut-off track itself, still open, rather than the empty track a next write would start.
bool incomplete_track_holds_data(const uint8_t* track_information);

// The blocks closing that session takes from the free space READ TRACK INFORMATION reports
// now for the incomplete track: the gap above, less the next track's pregap that a closed
// track already left. The two replies as above.
uint32_t blocks_taken_by_closing(const uint8_t* disc_information,
                                 const uint8_t* track_information);

// Closes the session left open on the disc in recorder `index` of the drive table, as a
// session that allows a next one: first the cut-off track when it is still open, then the
// session, in the data mode its first track was written in. The medium is locked
// meanwhile. 0; 1 no such recorder (nothing is sent); 4 no memory or event for the
// commands; 10 the drive refused a command (last_sense holds its sense). Also left in
// engine_status.
int32_t close_session_left_open(int32_t index);

}  // namespace ortolan
