// The SCSI pass-through layer. At this stage it serves no drives: the support query
// reports "no adapters", and every request ends at once with a failure status (signalling
// its completion event when asked to), so a caller waiting on it never hangs.
#include <unistd.h>

#include <cstdint>

#include "api/aspi.h"

namespace {

void signal_completion(intptr_t event) {
  if (event < 0) return;
  const uint64_t one = 1;
  // The event is an eventfd; a failed write leaves a waiter with its own time-out.
  [[maybe_unused]] ssize_t written = write(static_cast<int>(event), &one, sizeof one);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo(void) {
  return static_cast<uint32_t>(ASPI_STATUS_NO_ADAPTERS) << 8;  // status 0xE8, 0 adapters
}

extern "C" __attribute__((visibility("default"))) uint32_t SendASPI32Command(void* request) {
  if (request == nullptr) return ASPI_STATUS_INVALID_COMMAND;
  auto* header = static_cast<uint8_t*>(request);
  switch (header[0]) {
    case ASPI_CMD_ADAPTER_INQUIRY: {
      auto* inquiry = static_cast<AspiAdapterInquiry*>(request);
      inquiry->adapter_count = 0;
      inquiry->status = ASPI_STATUS_INVALID_ADAPTER;
      return inquiry->status;
    }
    case ASPI_CMD_EXECUTE_SCSI: {
      auto* exec = static_cast<AspiExecuteScsi*>(request);
      exec->status = ASPI_STATUS_INVALID_ADAPTER;
      if (exec->flags & ASPI_FLAG_EVENT_NOTIFY) signal_completion(exec->completion_event);
      return exec->status;
    }
    default:
      header[1] = ASPI_STATUS_INVALID_COMMAND;
      return ASPI_STATUS_INVALID_COMMAND;
  }
}
