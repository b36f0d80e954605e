// What a file panel shows of a folder entry: its kind, size, times, link count and whether
// its owner may write it.
#pragma once

#include <cstdint>

namespace platform {

struct EntryTime {
  int64_t seconds;      // since 1970-01-01 UTC
  int64_t nanoseconds;  // 0..999999999
};

struct EntryInfo {
  bool folder;
  bool dangling_link;   // a symbolic link whose target is gone: size and times are its own
  uint64_t size;        // regular files: bytes
  EntryTime modified;
  EntryTime accessed;
  EntryTime created;    // where the system keeps none: the last status change
  uint32_t links;       // hard links to the file
  bool owner_writable;
};

// Examines `path`, following symbolic links; a dangling link is reported as itself. False,
// with errno, when nothing is there or it cannot be examined.
bool entry_info(const char* path, EntryInfo* info);

}  // namespace platform
