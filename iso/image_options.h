// What an image is made of, apart from the tree: which hierarchies and names it holds, its
// checksums, and where on the disc it starts. The layout and the stream read only these;
// how the image is recorded (recorder, speed, priorities, the ring) is the write job's.
#pragma once

#include <cstdint>

namespace ortolan {

struct ImageOptions {
  int32_t joliet = 1;       // add the Joliet supplement
  int32_t strict_iso = 1;   // strict ISO 9660 names and depth
  int32_t dos_comp = 1;     // 8.3 ISO names
  int32_t rock_ridge = 0;   // Rock Ridge entries in the ISO 9660 hierarchy
  int32_t session_md5 = 1;  // MD5 checksum tags in the session
  int32_t verify = 0;       // keep the MD5 of each run of blocks as streamed (a read-back)
  uint32_t start_lba = 0;   // first block of the image on the disc; 0 for a file
};

}  // namespace ortolan
