/*
 * Builds the usual endings of a command by pairing request, adapter and target status; only the
 * check condition carries sense, copied from the bytes of fixed_sense().
 */
#include "aspi/drive.h"

#include "api/aspi.h"

namespace aspi {

ScsiOutcome outcome_good() { return {ASPI_STATUS_DONE, kAdapterOk, kTargetGood, {}}; }

ScsiOutcome outcome_check_condition(Sense s) {
  const auto bytes = fixed_sense(s);
  return {ASPI_STATUS_ERROR, kAdapterOk, kTargetCheckCondition,
          std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

ScsiOutcome outcome_transfer_mismatch() {
  return {ASPI_STATUS_ERROR, kAdapterDataOverrunUnderrun, kTargetGood, {}};
}

ScsiOutcome outcome_busy() { return {ASPI_STATUS_ERROR, kAdapterOk, kTargetBusy, {}}; }

}  // namespace aspi
