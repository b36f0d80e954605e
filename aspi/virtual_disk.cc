#include "aspi/virtual_disk.h"

#include <algorithm>
#include <cstring>

#include "aspi/mmc_commands.h"
#include "aspi/mmc_replies.h"

namespace aspi {

ScsiOutcome VirtualDisk::execute(const ScsiRequest& request) {
  const uint8_t operation = request.cdb[0];
  if (operation != opcode::kTestUnitReady && operation != opcode::kInquiry && operation != opcode::kRequestSense) {
    return outcome_check_condition(sense::kInvalidOperationCode);
  }
  if (!transfer_matches(request, *recorder_transfer(request.cdb))) return outcome_transfer_mismatch();
  std::vector<uint8_t> reply;
  if (operation == opcode::kInquiry) {
    if ((request.cdb[1] & 0x03) != 0 || request.cdb[2] != 0) return outcome_check_condition(sense::kInvalidFieldInCdb);
    reply = inquiry_data(0x00, "ORTOLAN", "VIRTUAL DISK", "1.0");
  } else if (operation == opcode::kRequestSense) {
    const auto bytes = fixed_sense(sense::kNoSense);
    reply.assign(bytes.begin(), bytes.end());
  }
  const size_t size = std::min(reply.size(), request.data_length);
  if (size > 0) std::memcpy(request.data, reply.data(), size);
  return outcome_good();
}

}  // namespace aspi
