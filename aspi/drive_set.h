// The drives the layer serves, in target order, made once when the layer is first used.
#pragma once

#include <memory>
#include <vector>

#include "aspi/drive.h"

namespace aspi {

// Makes the drives ORTOLAN_DRIVES lists (drive_config.h), or, when it is not set, one
// for each SCSI generic CD/DVD device. Entries that cannot be used are reported on
// standard error and left out.
std::vector<std::unique_ptr<Drive>> make_drives();

}  // namespace aspi
