#include "tree/source_refusal.h"

#include <cerrno>

#include "platform/files.h"

namespace ortolan {

namespace {

constexpr const char* LINK_LOOP = "symbolic links in a loop";

std::string detail(const std::string& path, const std::string& reason) {
  return path + ": " + reason;
}

}  // namespace

std::string source_refusal(const std::string& path, int open_error) {
  platform::FileStatus status;
  errno = 0;
  if (platform::readable_file_status(path.c_str(), &status)) {
    if (status.size > SOURCE_SIZE_LIMIT) return detail(path, "4 GiB or larger");
    // Readable again: it was not a moment ago.
    return detail(path, platform::system_reason(open_error != 0 ? open_error : EIO));
  }
  const int error = errno;
  switch (status.kind) {
    case platform::FILE_OTHER:
      return detail(path, "a FIFO or device");
    case platform::FILE_DIRECTORY:
      return detail(path, platform::system_reason(EISDIR));
    default:
      break;
  }
  if (error == ELOOP) return detail(path, LINK_LOOP);
  // The name is there but what it leads to is not: a link to nothing.
  if (error == ENOENT && platform::link_destination(path.c_str()) != path) {
    return detail(path, "a dangling symbolic link");
  }
  return detail(path, platform::system_reason(error != 0 ? error : EIO));
}

std::string folder_refusal(const std::string& path, int error_number) {
  if (error_number == ELOOP) return detail(path, LINK_LOOP);
  return detail(path, platform::system_reason(error_number != 0 ? error_number : EIO));
}

std::string folder_loop_refusal(const std::string& path) { return detail(path, LINK_LOOP); }

}  // namespace ortolan
