#include "aspi/mmc_commands.h"

#include "api/scsi_bytes.h"

namespace aspi {

std::optional<Transfer> recorder_transfer(const uint8_t* cdb) {
  const auto in = [](size_t bytes) { return Transfer{bytes ? Direction::kIn : Direction::kNone, bytes}; };
  const auto out = [](size_t bytes) { return Transfer{bytes ? Direction::kOut : Direction::kNone, bytes}; };
  switch (cdb[0]) {
    case opcode::kTestUnitReady:
    case opcode::kStartStopUnit:
    case opcode::kPreventAllowMediumRemoval:
    case opcode::kSynchronizeCache:
    case opcode::kCloseTrackSession:
    case opcode::kBlank:
    case opcode::kSetCdSpeed:
      return Transfer{Direction::kNone, 0};
    case opcode::kRequestSense:
      return in(cdb[4]);
    case opcode::kInquiry:
      return in(scsi::get_be16(cdb + 3));
    case opcode::kReadCapacity:
      return in(kCapacityDataLength);
    case opcode::kRead10:
      return in(size_t{scsi::get_be16(cdb + 7)} * kBlockSize);
    case opcode::kWrite10:
      return out(size_t{scsi::get_be16(cdb + 7)} * kBlockSize);
    case opcode::kReadTocPmaAtip:
    case opcode::kReadDiscInformation:
    case opcode::kReadTrackInformation:
    case opcode::kReadBufferCapacity:
      return in(scsi::get_be16(cdb + 7));
    case opcode::kModeSelect10:
      return out(scsi::get_be16(cdb + 7));
    case opcode::kModeSense6:
      return in(cdb[4]);
    case opcode::kReadFormatCapacities:
    case opcode::kGetConfiguration:
    case opcode::kGetEventStatusNotification:
    case opcode::kModeSense10:
      return in(scsi::get_be16(cdb + 7));
    case opcode::kMechanismStatus:
      return in(scsi::get_be16(cdb + 8));
    default:
      return std::nullopt;
  }
}

bool transfer_matches(const ScsiRequest& request, const Transfer& expected) {
  if (expected.bytes == 0) return request.data_length == 0;
  return request.direction == expected.direction && request.data_length == expected.bytes;
}

}  // namespace aspi
