// Folder entries: the attributes and times Windows keeps for a file, and its link count.
#include "platform/entry_info.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01, and file-time ticks (100 ns) per second.
constexpr int64_t kEpochDifference = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

EntryTime unix_time(const FILETIME& time) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return {ticks / kTicksPerSecond - kEpochDifference, (ticks % kTicksPerSecond) * 100};
}

}  // namespace

bool entry_info(const char* path, EntryInfo* info) {
  // Opened for its attributes only, following links, so that folders open too.
  HANDLE file = CreateFileW(win32::to_wide(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    win32::set_errno_from_last_error();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION status{};
  const bool examined = GetFileInformationByHandle(file, &status);
  if (!examined) win32::set_errno_from_last_error();
  CloseHandle(file);
  if (!examined) return false;
  *info = EntryInfo{};
  info->folder = (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->size = info->folder ? 0 : (static_cast<uint64_t>(status.nFileSizeHigh) << 32) |
                                      status.nFileSizeLow;
  info->modified = unix_time(status.ftLastWriteTime);
  info->accessed = unix_time(status.ftLastAccessTime);
  info->created = unix_time(status.ftCreationTime);
  info->links = status.nNumberOfLinks;
  info->owner_writable = (status.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  return true;
}

}  // namespace platform
