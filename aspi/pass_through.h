// Real drives, reached through the system's SCSI pass-through: on Linux the SCSI generic
// driver (sg_device.h). Other systems have none here and serve virtual drives only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "aspi/drive.h"

namespace aspi {

// Opens the real drive `device` (as an "sg:" entry of ORTOLAN_DRIVES names it). Returns
// null with a one-line reason in *error when it cannot be used.
std::unique_ptr<Drive> open_pass_through_drive(const std::string& device, std::string* error);

// The real CD/DVD drives to serve when ORTOLAN_DRIVES is not set, in address order.
std::vector<std::string> find_pass_through_drives();

}  // namespace aspi
