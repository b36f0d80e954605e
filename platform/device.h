// The recorder's device held by this process for the length of a recording, so that other
// programs keep off the drive while it writes. The hold is not used for any transfer: the
// commands go through the SCSI layer.
#pragma once

#include <string>

namespace platform {

struct DeviceHold;

// The name under which the system offers CD device `number` (counted from 0) to programs:
// "\\.\CdRomN" on Windows. Empty on POSIX, where the SCSI layer opens the devices itself
// and keeps them to one process.
std::string cd_device_name(int number);

// Opens the existing device `name` for reading and writing and shares it with nobody until
// device_release. Null (errno set) when `name` is empty, names nothing, or another program
// (or another hold) has it open.
DeviceHold* device_hold(const std::string& name);

// Closes a hold from device_hold; null is ignored.
void device_release(DeviceHold* hold);

}  // namespace platform
