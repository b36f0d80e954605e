// The two files of a virtual disc: PATH, a sparse file of 2048-byte blocks (block n at
// byte n * 2048, so a session can be read with ordinary ISO tools at its first block), and
// PATH.state, the disc's sessions and tracks. While a DiscFiles exists its process holds
// an exclusive lock on PATH, so no other process uses the disc at the same time.
//
// Blocks are written to PATH at once but made durable only by sync_blocks(); the drive
// syncs them before it saves a state that records them, and the state is replaced through
// a synced temporary file renamed over the old one. A crash therefore leaves either the
// old state or the new one, and never a state naming blocks that are not on disk (blocks
// past what the state records are unrecorded to the drive, whatever PATH holds there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
struct BlockFile;
}

namespace aspi {

class DiscFiles {
 public:
  // Opens PATH (creating an empty one when missing) and locks it. Returns null with a
  // one-line reason in *error when it cannot; *in_use tells that another process (or
  // another drive of this one) holds the disc.
  static std::unique_ptr<DiscFiles> open(const std::string& path, std::string* error, bool* in_use);
  // True when neither PATH nor PATH.state is there but their folder is: a disc never
  // written, whose files can be made when it is.
  static bool missing(const std::string& path);
  ~DiscFiles();
  DiscFiles(const DiscFiles&) = delete;
  DiscFiles& operator=(const DiscFiles&) = delete;

  const std::string& path() const { return path_; }
  std::string state_path() const { return path_ + ".state"; }

  // The largest state file read: a disc of 99 tracks needs well under a tenth of it.
  static constexpr size_t kMaxStateBytes = 64 * 1024;

  // Reads PATH.state into *text. Returns false with *missing set when there is none, or
  // with a reason in *error when it cannot be read, is not a regular file (a FIFO, a
  // device: never waited on) or is larger than kMaxStateBytes.
  bool read_state(std::string* text, bool* missing, std::string* error);
  // Replaces PATH.state with `text`, atomically and durably.
  bool write_state(const std::string& text, std::string* error);

  // Writes `bytes` bytes at block `lba`, without waiting for the storage device. Once
  // kWritebackBytes have been written since the storage device was last told, it is told
  // to start writing them (without waiting), so that a sync finds little left to do, as a
  // drive records from its cache while it takes more.
  bool write_blocks(uint32_t lba, const uint8_t* data, size_t bytes, std::string* error);
  static constexpr uint64_t kWritebackBytes = 8 * 1024 * 1024;
  // Waits until every block written so far is on the storage device.
  bool sync_blocks(std::string* error);
  // Reads `bytes` bytes at block `lba`; fails when the file ends before them.
  bool read_blocks(uint32_t lba, uint8_t* data, size_t bytes, std::string* error);
  // Drops every block (the file becomes empty) and syncs.
  bool discard_blocks(std::string* error);
  // The sector file's size in bytes, or 0 when it cannot be told.
  uint64_t size() const;
  // False in a child forked from the process that opened the files: it shares the lock
  // but must leave the disc to its parent.
  bool owned_by_this_process() const;

 private:
  DiscFiles(std::string path, platform::BlockFile* file);
  std::string path_;
  platform::BlockFile* file_;
  // The bytes written since the storage device was last told to write: [start, end).
  uint64_t unstarted_start_ = 0;
  uint64_t unstarted_end_ = 0;
};

}  // namespace aspi
