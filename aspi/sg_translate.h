// How a request travels through the Linux SG_IO interface and how its result comes back:
// pure functions, so that the translation can be checked without a device.
#pragma once

#include <scsi/sg.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "aspi/drive.h"

namespace aspi {

// Bytes of sense data asked of the kernel for each command.
constexpr uint8_t kSgSenseBytes = 32;

// Fills `header` to carry `request` through SG_IO: CDB, data in its direction, and sense
// into `sense` (kSgSenseBytes). `request` and `sense` must outlive the call.
void build_sg_header(const ScsiRequest& request, uint8_t* sense, unsigned timeout_ms, sg_io_hdr_t* header);

// The outcome of a command whose SG_IO call returned: its SCSI status and sense, or how
// the host adapter or the driver failed it.
ScsiOutcome sg_outcome(const sg_io_hdr_t& header, const uint8_t* sense);

// The outcome when the SG_IO call itself failed with `error` (an errno value).
ScsiOutcome sg_call_failed(int error);

// How long the command with `operation_code` may run before the kernel gives up on it:
// minutes for blanking and closing, which a drive does before it answers.
unsigned sg_timeout_ms(uint8_t operation_code);

// What the kernel tells of a SCSI device in sysfs without opening it: its peripheral
// type and its INQUIRY identity.
struct SysfsIdentity {
  int type = -1;  // -1 when unknown
  std::string vendor, model, revision;
};

// The standard INQUIRY reply (as many of its 36 bytes as `length` allows) of a device
// known only by `identity`: what a device held by another program answers, so that it is
// still listed and its user is told it is busy rather than that there is no recorder.
void inquiry_from_identity(const SysfsIdentity& identity, uint8_t* reply, size_t length);

// True for PREVENT MEDIUM REMOVAL, with which a recording program starts a write or an
// erase, and for the commands that change the disc (writes, blank, close, format, reserve,
// cue sheet): the first of them takes the device for this process alone.
bool starts_exclusive_use(const uint8_t* cdb);

// True for the commands that end a write (CLOSE SESSION, BLANK, ALLOW MEDIUM REMOVAL,
// eject): after them the device is shared again.
bool ends_exclusive_use(const uint8_t* cdb);

}  // namespace aspi
