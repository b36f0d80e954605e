// A real drive behind the Linux SCSI generic driver (/dev/sgN): each command goes through
// the SG_IO interface (sg_translate.h). While a recording or blanking runs, the device is
// held exclusively: the first command that changes the disc reopens it with O_EXCL, so no
// other program can send it commands, and claims its block device (/dev/srN) with O_EXCL
// as burning programs that use that one do; CLOSE SESSION, BLANK or an eject end that, as
// does unloading the layer. When another program holds the device, that first command ends
// with the target BUSY. A device another program holds exclusively (so that it cannot even
// be opened) is still listed: it answers INQUIRY from what the kernel tells in sysfs and
// every other command with BUSY, until the other program lets it go.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "aspi/drive.h"
#include "aspi/sg_translate.h"

namespace aspi {

class SgDevice : public Drive {
 public:
  // Opens `device` for shared use and checks that it is a SCSI generic device. Returns
  // null with a one-line reason in *error when it is missing, cannot be opened or is no
  // such device.
  static std::unique_ptr<SgDevice> open(const std::string& device, std::string* error);
  ~SgDevice() override;

  ScsiOutcome execute(const ScsiRequest& request) override;

  // True while the device is held exclusively.
  bool exclusive();

 private:
  SgDevice(std::string device, int fd, SysfsIdentity identity)
      : device_(std::move(device)), identity_(std::move(identity)), fd_(fd) {}
  // Reopens the device exclusively or shared. Returns 0, or the errno of the refused
  // open; the device then stays as it was (or closed, when even that open fails).
  // REQUIRES: open_lock_ held alone.
  int reopen(bool exclusive);

  const std::string device_;
  const SysfsIdentity identity_;
  std::shared_mutex open_lock_;  // commands share it; reopening takes it alone
  int fd_;  // -1 while another program holds the device
  int sibling_fd_ = -1;  // the block device, claimed while exclusive
  bool exclusive_ = false;
};

// The SCSI generic devices /dev/sg0, /dev/sg1, ... that answer INQUIRY as CD/DVD devices
// (peripheral qualifier 0, type 5), in number order, and those another program holds
// that the kernel knows as CD devices. Devices that cannot be opened for another reason
// are passed over quietly.
std::vector<std::string> scan_cd_devices();

}  // namespace aspi
