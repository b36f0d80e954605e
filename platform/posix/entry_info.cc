// Folder entries: stat, and lstat for a link whose target is gone.
#include "platform/entry_info.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

bool entry_info(const char* path, EntryInfo* info) {
  struct stat status {};
  bool dangling = false;
  if (stat(path, &status) != 0) {
    const int reason = errno;
    if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) {
      errno = reason;
      return false;
    }
    dangling = true;
  }
  *info = EntryInfo{};
  info->folder = S_ISDIR(status.st_mode);
  info->dangling_link = dangling;
  info->size = dangling ? 0 : static_cast<uint64_t>(status.st_size);
  info->modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  info->accessed = {status.st_atim.tv_sec, status.st_atim.tv_nsec};
  info->created = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
  info->links = static_cast<uint32_t>(status.st_nlink);
  info->owner_writable = (status.st_mode & S_IWUSR) != 0;
  return true;
}

}  // namespace platform
