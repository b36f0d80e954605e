// Block files on Windows: positioned ReadFile/WriteFile on a handle shared for reading and
// writing, held with a byte-range lock far past any data. Locking a range readers never
// touch keeps the file readable by others while it shows every other holder (another
// process, or another handle of this one) that it is taken, as flock does on POSIX.
#include "platform/block_file.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/wide.h"

namespace platform {

struct BlockFile {
  HANDLE handle;
};

namespace {

using win32::set_errno_from_last_error;

// The locked byte: no disc file comes near it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The most one ReadFile or WriteFile call moves.
constexpr size_t kMaxTransfer = 1u << 30;

}  // namespace

int block_file_open(const char* path, BlockFile** file) {
  *file = nullptr;
  const std::wstring wide = win32::to_wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return BLOCK_FILE_NOT_REGULAR;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from_last_error();
    return BLOCK_FILE_CANNOT_OPEN;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return BLOCK_FILE_NOT_REGULAR;
  }
  OVERLAPPED lock_at{};
  lock_at.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lock_at)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    win32::set_errno_from(error);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? BLOCK_FILE_IN_USE
                                                                       : BLOCK_FILE_CANNOT_LOCK;
  }
  // Sparse where the file system can, so that blocks written far out take no space for
  // the gap before them; a file system that cannot simply fills the gap.
  DWORD returned = 0;
  DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  *file = new BlockFile{handle};
  return BLOCK_FILE_OPENED;
}

void block_file_close(BlockFile* file) {
  if (file == nullptr) return;
  CloseHandle(file->handle);  // releases the lock
  delete file;
}

int64_t block_file_read_at(BlockFile* file, void* data, size_t size, uint64_t offset) {
  auto* bytes = static_cast<uint8_t*>(data);
  int64_t total = 0;
  while (size > 0) {
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!ReadFile(file->handle, bytes, chunk, &got, &position)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      set_errno_from_last_error();
      return -1;
    }
    if (got == 0) break;
    bytes += got;
    size -= got;
    offset += got;
    total += got;
  }
  return total;
}

bool block_file_write_at(BlockFile* file, const void* data, size_t size, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    OVERLAPPED position = at(offset);
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!WriteFile(file->handle, bytes, chunk, &written, &position)) {
      set_errno_from_last_error();
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= written;
    offset += written;
  }
  return true;
}

void block_file_start_writeback(BlockFile* /*file*/, uint64_t /*offset*/, uint64_t /*length*/) {
  // Windows writes cached data out on its own and offers no way to start a range early;
  // block_file_sync waits for what is left.
}

bool block_file_sync(BlockFile* file) {
  if (FlushFileBuffers(file->handle)) return true;
  set_errno_from_last_error();
  return false;
}

bool block_file_truncate(BlockFile* file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end)) return true;
  set_errno_from_last_error();
  return false;
}

bool block_file_size(BlockFile* file, uint64_t* size) {
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(file->handle, &bytes)) return false;
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

bool block_file_opened_here(const BlockFile* /*file*/) {
  return true;  // a Windows process has no forked children that inherit the handle
}

}  // namespace platform
