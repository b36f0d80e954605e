// What every drive behind the layer is: something that carries out one SCSI command and
// says how it ended, in the terms the execute request block reports. The layer has
// checked the request block before a drive sees it (CDB length, data pointer, direction).
// Drives are called from any thread, also concurrently; each one serialises itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "aspi/sense.h"

namespace aspi {

enum class Direction { kNone, kIn, kOut };

struct ScsiRequest {
  const uint8_t* cdb;
  size_t cdb_length;      // 1..16, at least the length of the command's group
  Direction direction;    // kNone only with data_length 0
  uint8_t* data;          // data_length bytes; null only when data_length is 0
  size_t data_length;
};

// SCSI status bytes a target answers with.
constexpr uint8_t kTargetGood = 0x00;
constexpr uint8_t kTargetCheckCondition = 0x02;
constexpr uint8_t kTargetBusy = 0x08;

// Why the adapter (not the target) ended a command.
constexpr uint8_t kAdapterOk = 0x00;
constexpr uint8_t kAdapterCommandTimeout = 0x0B;       // the command took too long
constexpr uint8_t kAdapterSelectionTimeout = 0x11;     // the target did not answer
constexpr uint8_t kAdapterDataOverrunUnderrun = 0x12;  // the transfer did not fit the command

struct ScsiOutcome {
  uint8_t aspi_status;     // AspiStatus
  uint8_t adapter_status;
  uint8_t target_status;
  std::vector<uint8_t> sense;  // sense data as the target gave it; empty when none
};

// A command that completed without error.
ScsiOutcome outcome_good();
// A CHECK CONDITION with `s` in fixed format.
ScsiOutcome outcome_check_condition(Sense s);
// A request whose data length or direction does not match what the command transfers:
// the adapter refuses it before the target acts.
ScsiOutcome outcome_transfer_mismatch();
// The target is held by another program: BUSY, without sense.
ScsiOutcome outcome_busy();

class Drive {
 public:
  virtual ~Drive() = default;
  // Carries out `request` and reports how it ended. Never throws.
  virtual ScsiOutcome execute(const ScsiRequest& request) = 0;
};

}  // namespace aspi
