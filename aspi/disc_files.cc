#include "aspi/disc_files.h"

#include <algorithm>
#include <cerrno>

#include "platform/block_file.h"
#include "platform/files.h"

namespace aspi {
namespace {

std::string describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + platform::system_reason(errno);
}

std::string parent_directory(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<DiscFiles> DiscFiles::open(const std::string& path, std::string* error, bool* in_use) {
  *in_use = false;
  platform::BlockFile* file = nullptr;
  switch (platform::block_file_open(path.c_str(), &file)) {
    case platform::BLOCK_FILE_OPENED:
      return std::unique_ptr<DiscFiles>(new DiscFiles(path, file));
    case platform::BLOCK_FILE_NOT_REGULAR:
      *error = "disc file " + path + " is not a regular file";
      return nullptr;
    case platform::BLOCK_FILE_IN_USE:
      *in_use = true;
      *error = "disc file " + path + " is in use by another drive or process";
      return nullptr;
    case platform::BLOCK_FILE_CANNOT_LOCK:
      *error = describe("cannot lock disc file", path);
      return nullptr;
    default:
      *error = describe("cannot open disc file", path);
      return nullptr;
  }
}

bool DiscFiles::missing(const std::string& path) {
  for (const std::string& file : {path, path + ".state"}) {
    if (platform::path_taken(file.c_str()) || errno != ENOENT) return false;
  }
  platform::FileStatus status;
  return platform::file_status(parent_directory(path).c_str(), &status) &&
         status.kind == platform::FILE_DIRECTORY;
}

DiscFiles::DiscFiles(std::string path, platform::BlockFile* file) : path_(std::move(path)), file_(file) {}

DiscFiles::~DiscFiles() { platform::block_file_close(file_); }  // closing releases the lock

bool DiscFiles::owned_by_this_process() const { return platform::block_file_opened_here(file_); }

bool DiscFiles::read_state(std::string* text, bool* missing, std::string* error) {
  *missing = false;
  const std::string path = state_path();
  // Opening never waits: a FIFO put there is refused rather than waited on.
  platform::File* file = platform::file_open_read(path.c_str());
  if (file == nullptr) {
    *missing = errno == ENOENT;
    if (errno == EISDIR || errno == EINVAL) {
      *error = "disc state " + path + " is not a regular file (a FIFO, device or folder)";
    } else if (!*missing) {
      *error = describe("cannot open disc state", path);
    }
    return false;
  }
  text->clear();
  char buffer[4096];
  while (true) {
    const int64_t got = platform::file_read(file, buffer, sizeof buffer);
    if (got < 0) {
      *error = describe("cannot read disc state", path);
      platform::file_close(file);
      return false;
    }
    if (got == 0) break;
    // The size is checked as the bytes come, since a file can grow while it is read.
    if (text->size() + static_cast<size_t>(got) > kMaxStateBytes) {
      *error = "disc state " + path + " is larger than " + std::to_string(kMaxStateBytes) + " bytes";
      platform::file_close(file);
      return false;
    }
    text->append(buffer, static_cast<size_t>(got));
  }
  platform::file_close(file);
  return true;
}

bool DiscFiles::write_state(const std::string& text, std::string* error) {
  const std::string target = state_path();
  const std::string temporary = target + ".tmp";
  // A leftover of an interrupted save (or anything else put there, a FIFO included) is
  // removed first; the new file is made afresh, never opened through a link.
  platform::file_remove(temporary.c_str());
  platform::File* file = platform::file_create_new(temporary.c_str());
  if (file == nullptr) {
    *error = describe("cannot create", temporary);
    return false;
  }
  bool ok = platform::file_write(file, text.data(), text.size()) && platform::file_sync(file);
  if (!ok) *error = describe("cannot write", temporary);
  if (!platform::file_close(file) && ok) {
    *error = describe("cannot write", temporary);
    ok = false;
  }
  if (ok && !platform::file_rename(temporary.c_str(), target.c_str())) {
    *error = describe("cannot replace", target);
    ok = false;
  }
  if (!ok) {
    platform::file_remove(temporary.c_str());
    return false;
  }
  if (!platform::directory_sync(parent_directory(target).c_str())) {
    *error = describe("cannot sync the folder of", target);
    return false;
  }
  return true;
}

bool DiscFiles::write_blocks(uint32_t lba, const uint8_t* data, size_t bytes, std::string* error) {
  const uint64_t offset = uint64_t{lba} * 2048;
  if (!platform::block_file_write_at(file_, data, bytes, offset)) {
    *error = describe("cannot write blocks to", path_);
    return false;
  }
  if (unstarted_end_ == unstarted_start_ || offset < unstarted_start_ || offset > unstarted_end_) {
    unstarted_start_ = unstarted_end_ = offset;  // not where the last write ended: a range anew
  }
  unstarted_end_ = std::max(unstarted_end_, offset + bytes);
  if (unstarted_end_ - unstarted_start_ >= kWritebackBytes) {
    platform::block_file_start_writeback(file_, unstarted_start_, unstarted_end_ - unstarted_start_);
    unstarted_start_ = unstarted_end_;
  }
  return true;
}

bool DiscFiles::sync_blocks(std::string* error) {
  unstarted_start_ = unstarted_end_ = 0;
  if (!platform::block_file_sync(file_)) {
    *error = describe("cannot sync blocks to", path_);
    return false;
  }
  return true;
}

bool DiscFiles::read_blocks(uint32_t lba, uint8_t* data, size_t bytes, std::string* error) {
  uint64_t offset = uint64_t{lba} * 2048;
  while (bytes > 0) {
    const int64_t got = platform::block_file_read_at(file_, data, bytes, offset);
    if (got <= 0) {
      *error = got == 0 ? "disc file " + path_ + " ends before block " + std::to_string(lba) +
                              " that its state says was recorded"
                        : describe("cannot read blocks from", path_);
      return false;
    }
    data += got;
    bytes -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool DiscFiles::discard_blocks(std::string* error) {
  if (!platform::block_file_truncate(file_, 0) || !platform::block_file_sync(file_)) {
    *error = describe("cannot empty", path_);
    return false;
  }
  return true;
}

uint64_t DiscFiles::size() const {
  uint64_t bytes = 0;
  return platform::block_file_size(file_, &bytes) ? bytes : 0;
}

}  // namespace aspi
