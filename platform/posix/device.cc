// Device holds on POSIX: the device opened with O_EXCL, which Linux turns into an
// exclusive open of a block device (refused while it is mounted or held so elsewhere).
#include "platform/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct DeviceHold {
  int fd;
};

std::string cd_device_name(int /*number*/) { return std::string(); }

DeviceHold* device_hold(const std::string& name) {
  if (name.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Without blocking: a drive without a disc must not hold up the open.
  const int fd = ::open(name.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return new DeviceHold{fd};
}

void device_release(DeviceHold* hold) {
  if (hold == nullptr) return;
  ::close(hold->fd);
  delete hold;
}

}  // namespace platform
