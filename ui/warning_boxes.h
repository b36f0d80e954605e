// The two boxes that show a failure: a status's warning and a refused SCSI command's sense.
#pragma once

#include <cstdint>

namespace ortolan {

// A warning box (title, the status's message, the detail line if one was set, one button)
// with the status's help topic.
void show_warning(int32_t status);

// The write-error box for a failed SCSI command: its sense key's message and the code.
void show_write_error(int32_t packed_sense);

// A step of the drive that failed with `status`: the write-error box with `packed_sense`
// for a command the drive refused (status 10), else the status's warning.
void show_drive_failure(int32_t status, int32_t packed_sense);

}  // namespace ortolan
