// Where a disc's sessions are read from: its sectors, and what its table of contents tells
// of its sessions. The session import and the session choice read only through it, so that
// the image library never addresses a drive: a recorder supplies one that sends the drive
// its commands, the tests and the fuzzer one that serves sectors from memory.
#pragma once

#include <cstdint>

namespace ortolan {

// Highest block a CD can address; a session's end when the disc does not tell it.
constexpr uint32_t DISC_BLOCKS_MAX = 449849;

// One session of the disc.
struct DiscSession {
  uint32_t number = 0;      // from 1
  uint32_t start = 0;       // its first block
  uint32_t end = 0;         // the block after its last recorded track; DISC_BLOCKS_MAX when
                            // the disc does not tell
  uint8_t first_track = 0;  // its first track's number
};

class SectorSource {
 public:
  virtual ~SectorSource() = default;

  // Whether the disc may be read at all: 0; 123 it is in use by another program; 133 it is
  // write-protected (a virtual disc whose files may not be opened). Any other trouble is
  // left to the reads that follow.
  virtual int32_t access() = 0;

  // Whether the disc's last session holds tracks and was not closed (false when the disc
  // does not tell).
  virtual bool last_session_left_open() = 0;

  // The disc's last complete session into *session. False when the table of contents
  // cannot be read (a disc whose only session was left open has none).
  virtual bool last_session(DiscSession* session) = 0;

  // Session `number` (from 1) into *session. False when the disc does not tell.
  virtual bool session(uint32_t number, DiscSession* session) = 0;

  // Reads `count` sectors of 2048 bytes from block `lba` into `into`. False when any of
  // them cannot be read (the contents of `into` are then unspecified).
  virtual bool read(uint32_t lba, uint32_t count, uint8_t* into) = 0;
};

}  // namespace ortolan
