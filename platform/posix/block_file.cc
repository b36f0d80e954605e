// Block files on POSIX: pread/pwrite on a descriptor held with flock, which a forked child
// inherits along with the descriptor.
#include "platform/block_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct BlockFile {
  int fd;
  pid_t opener;
};

int block_file_open(const char* path, BlockFile** file) {
  *file = nullptr;
  // Without blocking: a FIFO at `path` must not wait for a writer (it is refused below).
  const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return BLOCK_FILE_CANNOT_OPEN;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return BLOCK_FILE_NOT_REGULAR;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return error == EWOULDBLOCK ? BLOCK_FILE_IN_USE : BLOCK_FILE_CANNOT_LOCK;
  }
  *file = new BlockFile{fd, getpid()};
  return BLOCK_FILE_OPENED;
}

void block_file_close(BlockFile* file) {
  if (file == nullptr) return;
  close(file->fd);
  delete file;
}

int64_t block_file_read_at(BlockFile* file, void* data, size_t size, uint64_t offset) {
  ssize_t got;
  do {
    got = pread(file->fd, data, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

bool block_file_write_at(BlockFile* file, const void* data, size_t size, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = pwrite(file->fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

void block_file_start_writeback(BlockFile* file, uint64_t offset, uint64_t length) {
  sync_file_range(file->fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

bool block_file_sync(BlockFile* file) { return fdatasync(file->fd) == 0; }

bool block_file_truncate(BlockFile* file, uint64_t size) {
  return ftruncate(file->fd, static_cast<off_t>(size)) == 0;
}

bool block_file_size(BlockFile* file, uint64_t* size) {
  struct stat status {};
  if (fstat(file->fd, &status) != 0) return false;
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool block_file_opened_here(const BlockFile* file) { return getpid() == file->opener; }

}  // namespace platform
