// `check FILE` and `check -d N`: a session read against the MD5 checksum tags it carries
// (ours, or those other tools write in the same format): the superblock tag after the
// volume descriptors, the tree tag its next= names, the session tag the tree tag's names.
// Each must stand where it says, cover the session from its first block up to itself, and
// give the MD5 of those blocks as they read now.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace host {

// Reads `count` 2048-byte blocks from block `lba` into `out`; returns "" when it did, else
// why not, naming the block ("block N: ..."). Called with ascending addresses only.
using BlockReader = std::function<std::string(uint32_t lba, uint32_t count, uint8_t* out)>;

struct SessionCheck {
  enum Result { kSound, kMismatch, kNoTags, kUnreadable };
  Result result = kNoTags;
  uint32_t start = 0;   // the session's first block
  uint32_t blocks = 0;  // blocks the tags cover (sound: up to the last tag)
  int tags = 0;         // tags that matched
  std::string problem;  // what differs, what is missing, or why a block could not be read
};

// Checks the session that starts at block `start`. An image file whose block 0 holds a
// relocated superblock is checked at the session it names.
SessionCheck check_session(const BlockReader& read, uint32_t start);

// The exit status for a result: 0 sound, 4 mismatch, 1 no tags or unreadable.
int check_exit_status(const SessionCheck& check);

// `check FILE` on an image file; prints the outcome to `out` (sound) or `err`.
int run_check_file(const std::string& path, std::ostream& out, std::ostream& err);

// `check FILE | -d N` with its arguments: the image file, or the last complete session of
// the disc in recorder N (through the SCSI layer the plug-in in `module_dir` binds).
// Returns the exit status; 2 for a bad command line or no such recorder.
int run_check_command(const std::vector<std::string>& args, const std::string& module_dir,
                      std::ostream& out, std::ostream& err);

// The verdict line of a check of `what`.
std::string describe_check(const std::string& what, const SessionCheck& check);

}  // namespace host
