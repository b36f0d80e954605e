// Real drives on Linux: the SCSI generic devices.
#include "aspi/pass_through.h"
#include "aspi/sg_device.h"

namespace aspi {

std::unique_ptr<Drive> open_pass_through_drive(const std::string& device, std::string* error) {
  return SgDevice::open(device, error);
}

std::vector<std::string> find_pass_through_drives() { return scan_cd_devices(); }

}  // namespace aspi
