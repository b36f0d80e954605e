// Device holds on Windows: the device opened with no sharing, which makes every other open
// of it fail with a sharing violation until the handle is closed.
#include "platform/device.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/wide.h"

namespace platform {

struct DeviceHold {
  HANDLE handle;
};

std::string cd_device_name(int number) {
  if (number < 0) return std::string();
  return "\\\\.\\CdRom" + std::to_string(number);
}

DeviceHold* device_hold(const std::string& name) {
  if (name.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const HANDLE handle = CreateFileW(win32::to_wide(name.c_str()).c_str(),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    win32::set_errno_from_last_error();
    return nullptr;
  }
  return new DeviceHold{handle};
}

void device_release(DeviceHold* hold) {
  if (hold == nullptr) return;
  CloseHandle(hold->handle);
  delete hold;
}

}  // namespace platform
