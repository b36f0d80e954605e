#include "aspi/sg_translate.h"

#include <algorithm>
#include <cstring>

#include "api/aspi.h"
#include "api/scsi_bytes.h"
#include "aspi/mmc_commands.h"

namespace aspi {
namespace {

// Host adapter results the kernel reports in host_status.
constexpr uint16_t kHostOk = 0x00;
constexpr uint16_t kHostNoConnect = 0x01;
constexpr uint16_t kHostTimeOut = 0x03;
// Driver results in the low bits of driver_status.
constexpr uint16_t kDriverTimeout = 0x06;
constexpr uint16_t kDriverStatusMask = 0x0F;
constexpr uint16_t kDriverSense = 0x08;

// Why the transport failed otherwise.
constexpr uint8_t kAdapterTransportFailure = 0x13;

constexpr unsigned kSecond = 1000;
constexpr unsigned kMinute = 60 * kSecond;

}  // namespace

void build_sg_header(const ScsiRequest& request, uint8_t* sense, unsigned timeout_ms, sg_io_hdr_t* header) {
  std::memset(header, 0, sizeof *header);
  header->interface_id = 'S';
  // A request may carry its command padded with zeros to a longer block (a 6-byte START
  // STOP UNIT in 12 bytes, as ATAPI packets are); the kernel is given the command's own
  // length, as its drivers and other programs send it, so that no adapter or bridge sees
  // more bytes than the command has.
  const size_t own_length = scsi::cdb_length(request.cdb[0]);
  const size_t length = own_length && own_length < request.cdb_length ? own_length : request.cdb_length;
  header->cmd_len = static_cast<unsigned char>(length);
  header->cmdp = const_cast<unsigned char*>(request.cdb);  // SG_IO only reads it
  header->mx_sb_len = kSgSenseBytes;
  header->sbp = sense;
  header->timeout = timeout_ms;
  header->dxfer_len = static_cast<unsigned int>(request.data_length);
  header->dxferp = request.data_length ? request.data : nullptr;
  switch (request.data_length ? request.direction : Direction::kNone) {
    case Direction::kIn: header->dxfer_direction = SG_DXFER_FROM_DEV; break;
    case Direction::kOut: header->dxfer_direction = SG_DXFER_TO_DEV; break;
    case Direction::kNone: header->dxfer_direction = SG_DXFER_NONE; break;
  }
}

ScsiOutcome sg_outcome(const sg_io_hdr_t& header, const uint8_t* sense) {
  ScsiOutcome outcome{ASPI_STATUS_ERROR, kAdapterOk, kTargetGood, {}};
  if (header.host_status != kHostOk) {
    outcome.adapter_status = header.host_status == kHostNoConnect ? kAdapterSelectionTimeout
                             : header.host_status == kHostTimeOut ? kAdapterCommandTimeout
                                                                  : kAdapterTransportFailure;
    return outcome;
  }
  const uint16_t driver = header.driver_status & kDriverStatusMask;
  if (driver == kDriverTimeout) {
    outcome.adapter_status = kAdapterCommandTimeout;
    return outcome;
  }
  const size_t sense_length = std::min<size_t>(header.sb_len_wr, kSgSenseBytes);
  if (sense_length > 0 && ((header.driver_status & kDriverSense) || header.status == kTargetCheckCondition)) {
    outcome.sense.assign(sense, sense + sense_length);
  }
  outcome.target_status = header.status & 0xFE;
  if (outcome.target_status == kTargetGood) {
    outcome.aspi_status = ASPI_STATUS_DONE;
    outcome.sense.clear();  // a recovered error's sense is no failure
  }
  return outcome;
}

ScsiOutcome sg_call_failed(int error) {
  if (error == ENODEV || error == ENXIO || error == EBADF) {
    return {ASPI_STATUS_NO_DEVICE, kAdapterSelectionTimeout, kTargetGood, {}};
  }
  return {ASPI_STATUS_ERROR, kAdapterTransportFailure, kTargetGood, {}};
}

void inquiry_from_identity(const SysfsIdentity& identity, uint8_t* reply, size_t length) {
  uint8_t full[36] = {};
  full[0] = static_cast<uint8_t>(identity.type & 0x1F);
  full[1] = 0x80;  // removable medium
  full[2] = 0x05;  // SPC-3
  full[3] = 0x02;  // response data format
  full[4] = sizeof full - 5;
  const auto put = [&](const std::string& text, size_t offset, size_t width) {
    for (size_t i = 0; i < width; ++i) full[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  };
  put(identity.vendor, 8, 8);
  put(identity.model, 16, 16);
  put(identity.revision, 32, 4);
  std::memcpy(reply, full, std::min(length, sizeof full));
}

unsigned sg_timeout_ms(uint8_t operation_code) {
  switch (operation_code) {
    case opcode::kBlank:
    case opcode::kCloseTrackSession:
    case opcode::kFormatUnit:
      return 180 * kMinute;  // a full blank at low speed takes more than an hour
    case opcode::kSynchronizeCache:
    case opcode::kWrite10:
    case opcode::kWrite12:
      return 10 * kMinute;   // the drive may first record its whole buffer
    default:
      return 60 * kSecond;
  }
}

bool starts_exclusive_use(const uint8_t* cdb) {
  switch (cdb[0]) {
    case opcode::kPreventAllowMediumRemoval: return (cdb[4] & 0x03) == 1;  // prevent
    case opcode::kWrite10:
    case opcode::kWrite12:
    case opcode::kBlank:
    case opcode::kCloseTrackSession:
    case opcode::kFormatUnit:
    case opcode::kReserveTrack:
    case opcode::kSendCueSheet:
      return true;
    default:
      return false;
  }
}

bool ends_exclusive_use(const uint8_t* cdb) {
  switch (cdb[0]) {
    case opcode::kCloseTrackSession: return (cdb[2] & 0x07) == 2;  // close session
    case opcode::kBlank: return true;
    case opcode::kPreventAllowMediumRemoval: return (cdb[4] & 0x03) == 0;  // allow
    case opcode::kStartStopUnit: return (cdb[4] & 0x03) == 0x02;    // eject
    default: return false;
  }
}

}  // namespace aspi
