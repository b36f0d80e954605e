// The parameters of one write, filled by the write driver from the settings and the write
// dialog, and passed by value: the engine gives the producer and the writer thread their
// own copies. The record is packed (the 16-bit track number directly followed by the ring
// size): its fields are used by value, never through a reference or pointer to one of them.
// It holds the image's options (image()) among the recording's own fields, in the record's
// fixed order.
#pragma once

#include <cstdint>

#include "iso/image_options.h"

namespace ortolan {

#pragma pack(push, 1)
struct WriteJob {
  int32_t drive_index = 0;          // recorder: index in the drive table
  const char* image_path = nullptr; // image file: its path; null for a recorder
  int32_t joliet = 1;               // add the Joliet supplement
  int32_t test_mode = 0;            // simulate the write
  int32_t speed = 4;                // multiple of single CD speed (low 16 bits used)
  int32_t max_speed = 1;            // the drive's highest speed, ignoring `speed`
  int32_t force_erase = 0;          // erase a rewritable disc that is not blank first
  int32_t finalize_cd = 0;          // close the disc
  int32_t mode2 = 1;                // Mode 2 Form 1, XA session
  uint32_t start_lba = 0;           // first block of the image on the disc; 0 for a file
  uint16_t track_number = 0;        // recorder: the incomplete track to close
  uint32_t buf_size = 0x200000;     // transfer ring size in bytes
  int32_t priority_class = 32;      // process priority class while writing
  int32_t data_supply_priority = 0; // image producer thread priority
  int32_t write_priority = 0;       // writer thread priority
  int32_t strict_iso = 1;           // strict ISO 9660 names and depth
  int32_t dos_comp = 1;             // 8.3 ISO names
  int32_t buf_underrun_free = 1;    // the recorder's buffer-underrun protection
  int32_t auto_eject = 1;           // eject after a recorder write
  int32_t session_md5 = 1;          // MD5 checksum tags in the session
  int32_t verify = 0;               // recorder: read the session back after writing it
  int32_t rock_ridge = 0;           // Rock Ridge entries in the ISO 9660 hierarchy (the
                                    // write driver takes it from the settings: on)

  // What the layout and the stream make the image of.
  ImageOptions image() const {
    ImageOptions options;
    options.joliet = joliet;
    options.strict_iso = strict_iso;
    options.dos_comp = dos_comp;
    options.rock_ridge = rock_ridge;
    options.session_md5 = session_md5;
    options.verify = verify;
    options.start_lba = start_lba;
    return options;
  }
};
#pragma pack(pop)

// Produces an image for `job` through ring_put (produce_job_image, job_image.h); returns a
// status.
typedef int32_t (*ImageProducer)(WriteJob job);

}  // namespace ortolan
