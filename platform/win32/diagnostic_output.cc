// Standard error through the C runtime's descriptor 2, so that a program that redirects
// that descriptor (as test harnesses do) catches the text too; wide file names for logs.
#include "platform/diagnostic_output.h"

#include <fcntl.h>
#include <io.h>

#include "platform/win32/wide.h"

namespace platform {

void write_standard_error(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const int written = _write(2, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

std::FILE* append_file_open(const char* path) {
  // Shared for deleting and renaming as well, so that a log can be moved away or removed
  // while it is written, as on POSIX; not inherited by child processes.
  HANDLE handle = CreateFileW(win32::to_wide(path).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32::set_errno_from_last_error();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace platform
