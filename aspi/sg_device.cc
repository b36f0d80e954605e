#include "aspi/sg_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "api/aspi.h"
#include "aspi/sg_translate.h"

namespace aspi {
namespace {

// Opens for commands that write (read-only if that is all the permissions allow).
int open_device(const std::string& device, bool exclusive) {
  const int flags = O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  int fd = ::open(device.c_str(), O_RDWR | flags);
  if (fd < 0 && errno == EACCES && !exclusive) fd = ::open(device.c_str(), O_RDONLY | flags);
  return fd;
}

// The block device the kernel made for the same SCSI device as the generic device
// `device` (/dev/sg1 -> /dev/sr1), or "" when there is none.
std::string block_sibling(const std::string& device) {
  const std::string name = device.substr(device.rfind('/') + 1);
  const std::string folder = "/sys/class/scsi_generic/" + name + "/device/block";
  std::string sibling;
  if (DIR* block = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(block)) {
      if (entry->d_name[0] != '.') sibling = std::string("/dev/") + entry->d_name;
    }
    closedir(block);
  }
  return sibling;
}

// The first line of a sysfs attribute, without its trailing blanks.
std::string read_attribute(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char line[128];
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

SysfsIdentity read_identity(const std::string& device) {
  const std::string folder = "/sys/class/scsi_generic/" + device.substr(device.rfind('/') + 1) + "/device/";
  SysfsIdentity identity;
  const std::string type = read_attribute(folder + "type");
  if (!type.empty() && type.find_first_not_of("0123456789") == std::string::npos) identity.type = std::stoi(type);
  identity.vendor = read_attribute(folder + "vendor");
  identity.model = read_attribute(folder + "model");
  identity.revision = read_attribute(folder + "rev");
  return identity;
}

bool is_sg_device(int fd) {
  int version = 0;
  return ioctl(fd, SG_GET_VERSION_NUM, &version) == 0 && version >= 30000;
}

// Sends `request` through SG_IO on `fd`.
ScsiOutcome send(int fd, const ScsiRequest& request) {
  uint8_t sense[kSgSenseBytes] = {};
  sg_io_hdr_t header;
  build_sg_header(request, sense, sg_timeout_ms(request.cdb[0]), &header);
  if (ioctl(fd, SG_IO, &header) != 0) return sg_call_failed(errno);
  return sg_outcome(header, sense);
}

}  // namespace

std::unique_ptr<SgDevice> SgDevice::open(const std::string& device, std::string* error) {
  const int fd = open_device(device, false);
  if (fd < 0) {
    const int open_error = errno;
    // Held exclusively by another program: still a recorder, which answers BUSY until the
    // other program lets it go.
    if (open_error == EBUSY) {
      SysfsIdentity identity = read_identity(device);
      if (identity.type >= 0) return std::unique_ptr<SgDevice>(new SgDevice(device, -1, std::move(identity)));
    }
    *error = "cannot open " + device + ": " + std::strerror(open_error);
    return nullptr;
  }
  if (!is_sg_device(fd)) {
    *error = device + " is not a SCSI generic device";
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SgDevice>(new SgDevice(device, fd, read_identity(device)));
}

SgDevice::~SgDevice() {
  if (fd_ >= 0) close(fd_);  // also ends exclusive use
  if (sibling_fd_ >= 0) close(sibling_fd_);
}

bool SgDevice::exclusive() {
  std::shared_lock<std::shared_mutex> guard(open_lock_);
  return exclusive_;
}

int SgDevice::reopen(bool exclusive) {
  if (sibling_fd_ >= 0) close(sibling_fd_);
  sibling_fd_ = -1;
  // Burning programs that use the block device (/dev/srN) claim it with O_EXCL, which the
  // generic device knows nothing of: claiming it too keeps them and us apart. A sibling
  // that cannot be opened for another reason (no permission) is no claim of another
  // program and is passed over.
  if (exclusive) {
    const std::string sibling = block_sibling(device_);
    if (!sibling.empty()) {
      sibling_fd_ = ::open(sibling.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_EXCL);
      if (sibling_fd_ < 0 && errno == EBUSY) return EBUSY;
    }
  }
  // The device counts our own shared descriptor as a user, so it goes first.
  if (fd_ >= 0) close(fd_);
  fd_ = open_device(device_, exclusive);
  if (fd_ >= 0) {
    exclusive_ = exclusive;
    return 0;
  }
  const int error = errno;
  if (sibling_fd_ >= 0) close(sibling_fd_);
  sibling_fd_ = -1;
  fd_ = open_device(device_, exclusive_);
  return error;
}

ScsiOutcome SgDevice::execute(const ScsiRequest& request) {
  {
    std::unique_lock<std::shared_mutex> guard(open_lock_);
    if (fd_ < 0) fd_ = open_device(device_, false);
    if (fd_ < 0) {
      const bool standard_inquiry = request.cdb[0] == 0x12 && (request.cdb[1] & 0x01) == 0;
      if (!standard_inquiry || request.direction != Direction::kIn) return outcome_busy();
      inquiry_from_identity(identity_, request.data, request.data_length);
      return outcome_good();
    }
  }
  if (starts_exclusive_use(request.cdb)) {
    std::unique_lock<std::shared_mutex> guard(open_lock_);
    if (!exclusive_) {
      if (const int error = reopen(true)) {
        if (error == EBUSY) return {ASPI_STATUS_ERROR, kAdapterOk, kTargetBusy, {}};  // another program has it
        return sg_call_failed(error);
      }
    }
  }
  ScsiOutcome outcome;
  {
    std::shared_lock<std::shared_mutex> guard(open_lock_);
    outcome = send(fd_, request);
  }
  if (ends_exclusive_use(request.cdb)) {
    std::unique_lock<std::shared_mutex> guard(open_lock_);
    if (exclusive_) reopen(false);
  }
  return outcome;
}

std::vector<std::string> scan_cd_devices() {
  std::vector<int> numbers;
  if (DIR* dev = opendir("/dev")) {
    while (const dirent* entry = readdir(dev)) {
      const std::string name = entry->d_name;
      if (name.size() > 2 && name.rfind("sg", 0) == 0 &&
          name.find_first_not_of("0123456789", 2) == std::string::npos && name.size() < 8) {
        numbers.push_back(std::stoi(name.substr(2)));
      }
    }
    closedir(dev);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> found;
  for (int number : numbers) {
    const std::string device = "/dev/sg" + std::to_string(number);
    const int fd = open_device(device, false);
    if (fd < 0) {
      // Another program holds it: listed when the kernel knows it as a CD device.
      if (errno == EBUSY && read_identity(device).type == 0x05) found.push_back(device);
      continue;
    }
    uint8_t inquiry[36] = {};
    const uint8_t cdb[6] = {0x12, 0, 0, 0, sizeof inquiry, 0};
    const ScsiRequest request{cdb, sizeof cdb, Direction::kIn, inquiry, sizeof inquiry};
    const bool cd_device = is_sg_device(fd) && send(fd, request).aspi_status == ASPI_STATUS_DONE && inquiry[0] == 0x05;
    close(fd);
    if (cd_device) found.push_back(device);
  }
  return found;
}

}  // namespace aspi
