// The read-back after a burn (the write dialog's "Verify after writing", burn --verify):
// the session just closed is read with READ(10), 32 blocks at a time, and each run's MD5
// compared with the one taken while the image streamed. In a run that differs, the blocks
// of files are compared with their source files to find the first block that differs; a
// block that cannot be read is named with the drive's sense.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iso/session_checksums.h"
#include "recorder/drive_table.h"

namespace ortolan {

struct VerifyOutcome {
  enum Result { kSound, kDiffers, kUnreadable };
  Result result = kUnreadable;
  uint32_t block = 0;   // the first block that differs or could not be read
  uint32_t run_end = 0; // kDiffers in blocks of no file: the run block..run_end differs
  int32_t sense = 0;    // kUnreadable: the drive's packed sense
  std::string file;     // the layout path of the file the block belongs to; empty: none
};

// Reads the `blocks` blocks from `start` on `drive` back and compares them with `ranges`.
VerifyOutcome verify_session(const DriveEntry& drive, uint32_t start, uint32_t blocks,
                             const std::vector<RangeDigest>& ranges);

// The line naming the block and its file, for the outcome box.
std::string verify_detail(const VerifyOutcome& outcome);

}  // namespace ortolan
