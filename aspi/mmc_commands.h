// The commands the virtual drives understand: their operation codes, and how much data
// each moves in which direction as its CDB asks (the layer refuses a request whose data
// buffer does not match).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "aspi/drive.h"

namespace aspi {

// Bytes of user data in one logical block of a data track (Mode 1 or Mode 2 Form 1).
constexpr uint32_t kBlockSize = 2048;
// Bytes READ CAPACITY returns.
constexpr size_t kCapacityDataLength = 8;

namespace opcode {
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllowMediumRemoval = 0x1E;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kSynchronizeCache = 0x35;
constexpr uint8_t kReadTocPmaAtip = 0x43;
constexpr uint8_t kReadDiscInformation = 0x51;
constexpr uint8_t kReadTrackInformation = 0x52;
constexpr uint8_t kModeSelect10 = 0x55;
constexpr uint8_t kCloseTrackSession = 0x5B;
constexpr uint8_t kReadBufferCapacity = 0x5C;
constexpr uint8_t kBlank = 0xA1;
constexpr uint8_t kSetCdSpeed = 0xBB;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kReadFormatCapacities = 0x23;
constexpr uint8_t kGetConfiguration = 0x46;
constexpr uint8_t kGetEventStatusNotification = 0x4A;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kMechanismStatus = 0xBD;
// Commands a virtual recorder does not know, which only the pass-through to a real drive
// gives a meaning to.
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kReserveTrack = 0x53;
constexpr uint8_t kSendCueSheet = 0x5D;
constexpr uint8_t kWrite12 = 0xAA;
}  // namespace opcode

// The data phase a command asks for.
struct Transfer {
  Direction direction;  // kNone when bytes is 0
  size_t bytes;
};

// The transfer the command in `cdb` asks for, or nullopt when the recorder does not know
// the command. `cdb` holds at least the command's group length.
std::optional<Transfer> recorder_transfer(const uint8_t* cdb);

// True when `request`'s direction and data length are exactly `expected`.
bool transfer_matches(const ScsiRequest& request, const Transfer& expected);

}  // namespace aspi
