// A file read and written at given offsets and held with an exclusive lock while it is
// open, so that one process (one holder within it) uses it at a time: the disc file of a
// virtual recorder. The lock is advisory towards programs that do not ask for it, which
// may still read the file (an ISO reader looking at a disc while its drive is loaded).
// A function that fails leaves the system's reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct BlockFile;

enum BlockFileOpen : int {
  BLOCK_FILE_OPENED = 0,
  BLOCK_FILE_CANNOT_OPEN = 1,  // errno tells why
  BLOCK_FILE_NOT_REGULAR = 2,  // a folder, FIFO or device is there
  BLOCK_FILE_IN_USE = 3,       // another process, or another holder in this one, has it
  BLOCK_FILE_CANNOT_LOCK = 4,  // errno tells why
};

// Opens `path` for reading and writing (creating an empty file when it is missing) without
// ever waiting (a FIFO is refused, not waited on), and locks it. On BLOCK_FILE_OPENED
// *file is the open file; otherwise it is null.
int block_file_open(const char* path, BlockFile** file);

// Closes the file, which releases the lock. Null is ignored.
void block_file_close(BlockFile* file);

// Reads up to `size` bytes at `offset`; returns the count read (0 at the end of the
// file), or -1 on an error. Interrupted reads are retried.
int64_t block_file_read_at(BlockFile* file, void* data, size_t size, uint64_t offset);

// Writes all `size` bytes at `offset`, extending the file as needed (what lies between
// the old end and `offset` reads as zeros and takes no space where the file system allows).
bool block_file_write_at(BlockFile* file, const void* data, size_t size, uint64_t offset);

// Asks the system to start writing the range to the storage device, without waiting for
// it. Only a hint: errors show at block_file_sync.
void block_file_start_writeback(BlockFile* file, uint64_t offset, uint64_t length);

// Waits until the file's data is on the storage device.
bool block_file_sync(BlockFile* file);

// Cuts the file to `size` bytes.
bool block_file_truncate(BlockFile* file, uint64_t size);

// The file's size in bytes; false when it cannot be told.
bool block_file_size(BlockFile* file, uint64_t* size);

// False in a process other than the one that opened the file (a forked child, which
// shares the lock but must leave the file to its parent).
bool block_file_opened_here(const BlockFile* file);

}  // namespace platform
