#include "aspi/disc_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace aspi {
namespace {

std::string describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, const uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

std::string parent_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::unique_ptr<DiscFiles> DiscFiles::open(const std::string& path, std::string* error, bool* in_use) {
  *in_use = false;
  // Without blocking: a FIFO at PATH must not wait for a writer (it is refused below).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    *error = describe("cannot open disc file", path);
    return nullptr;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = "disc file " + path + " is not a regular file";
    close(fd);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *in_use = errno == EWOULDBLOCK;
    *error = *in_use ? "disc file " + path + " is in use by another drive or process"
                     : describe("cannot lock disc file", path);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<DiscFiles>(new DiscFiles(path, fd));
}

DiscFiles::DiscFiles(std::string path, int fd) : path_(std::move(path)), fd_(fd), owner_pid_(getpid()) {}

DiscFiles::~DiscFiles() { close(fd_); }

bool DiscFiles::owned_by_this_process() const { return getpid() == owner_pid_; }  // closing the descriptor releases the lock

bool DiscFiles::read_state(std::string* text, bool* missing, std::string* error) {
  *missing = false;
  const std::string path = state_path();
  // Without blocking, so that a FIFO put there is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *missing = errno == ENOENT;
    if (!*missing) *error = describe("cannot open disc state", path);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    *error = describe("cannot examine disc state", path);
    close(fd);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = "disc state " + path + " is not a regular file (a FIFO, device or folder)";
    close(fd);
    return false;
  }
  text->clear();
  char buffer[4096];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = describe("cannot read disc state", path);
      close(fd);
      return false;
    }
    if (got == 0) break;
    // The size is checked as the bytes come, since a file can grow while it is read.
    if (text->size() + static_cast<size_t>(got) > kMaxStateBytes) {
      *error = "disc state " + path + " is larger than " + std::to_string(kMaxStateBytes) + " bytes";
      close(fd);
      return false;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

bool DiscFiles::write_state(const std::string& text, std::string* error) {
  const std::string target = state_path();
  const std::string temporary = target + ".tmp";
  // A leftover of an interrupted save (or anything else put there, a FIFO included) is
  // removed first; the new file is made afresh, never opened through a link.
  unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = describe("cannot create", temporary);
    return false;
  }
  bool ok = write_all(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0) && fsync(fd) == 0;
  if (!ok) *error = describe("cannot write", temporary);
  if (close(fd) != 0 && ok) {
    *error = describe("cannot write", temporary);
    ok = false;
  }
  if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
    *error = describe("cannot replace", target);
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  if (!sync_directory(parent_directory(target))) {
    *error = describe("cannot sync the folder of", target);
    return false;
  }
  return true;
}

bool DiscFiles::write_blocks(uint32_t lba, const uint8_t* data, size_t bytes, std::string* error) {
  const uint64_t offset = uint64_t{lba} * 2048;
  if (!write_all(fd_, data, bytes, static_cast<off_t>(offset))) {
    *error = describe("cannot write blocks to", path_);
    return false;
  }
  if (unstarted_end_ == unstarted_start_ || offset < unstarted_start_ || offset > unstarted_end_) {
    unstarted_start_ = unstarted_end_ = offset;  // not where the last write ended: a range anew
  }
  unstarted_end_ = std::max(unstarted_end_, offset + bytes);
  if (unstarted_end_ - unstarted_start_ >= kWritebackBytes) {
    // Only a hint: a failure shows at the sync, which writes whatever is left.
    sync_file_range(fd_, static_cast<off_t>(unstarted_start_), static_cast<off_t>(unstarted_end_ - unstarted_start_),
                    SYNC_FILE_RANGE_WRITE);
    unstarted_start_ = unstarted_end_;
  }
  return true;
}

bool DiscFiles::sync_blocks(std::string* error) {
  unstarted_start_ = unstarted_end_ = 0;
  if (fdatasync(fd_) != 0) {
    *error = describe("cannot sync blocks to", path_);
    return false;
  }
  return true;
}

bool DiscFiles::read_blocks(uint32_t lba, uint8_t* data, size_t bytes, std::string* error) {
  off_t offset = static_cast<off_t>(lba) * 2048;
  while (bytes > 0) {
    const ssize_t got = pread(fd_, data, bytes, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *error = got == 0 ? "disc file " + path_ + " ends before block " + std::to_string(lba) +
                              " that its state says was recorded"
                        : describe("cannot read blocks from", path_);
      return false;
    }
    data += got;
    bytes -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

bool DiscFiles::discard_blocks(std::string* error) {
  if (ftruncate(fd_, 0) != 0 || fsync(fd_) != 0) {
    *error = describe("cannot empty", path_);
    return false;
  }
  return true;
}

uint64_t DiscFiles::size() const {
  struct stat status {};
  return fstat(fd_, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

}  // namespace aspi
