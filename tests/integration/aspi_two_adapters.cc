// A SCSI layer with two adapters: adapter 0 reports no targets, adapter 1 has one CD
// recorder at target 0 whose INQUIRY data ends in padding zeros. It counts the requests
// each adapter received, for tests to read back through ScannedTargets.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "api/aspi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int requests_per_adapter[2];
}

FAKE_EXPORT uint32_t GetASPI32SupportInfo(void) {
  return (static_cast<uint32_t>(ASPI_STATUS_DONE) << 8) | 2;
}

FAKE_EXPORT uint32_t SendASPI32Command(void* block) {
  auto* header = static_cast<uint8_t*>(block);
  if (header[0] == ASPI_CMD_ADAPTER_INQUIRY) {
    auto* inquiry = static_cast<AspiAdapterInquiry*>(block);
    inquiry->status = ASPI_STATUS_DONE;
    inquiry->adapter_unique[3] = inquiry->adapter == 1 ? 1 : 0;
    return inquiry->status;
  }
  auto* request = static_cast<AspiExecuteScsi*>(block);
  if (request->adapter < 2) ++requests_per_adapter[request->adapter];
  request->status = ASPI_STATUS_DONE;
  if (request->cdb[0] == 0x12 && request->data != nullptr && request->data_length >= 36) {
    std::memset(request->data, 0, 36);
    request->data[0] = 0x05;
    std::memcpy(request->data + 8, "PADDED  Recorder", 16);  // revision left as zeros
  }
  if (request->flags & ASPI_FLAG_EVENT_NOTIFY) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written =
        write(static_cast<int>(request->completion_event), &one, sizeof one);
  }
  return request->status;
}

FAKE_EXPORT int ScannedTargets(int adapter) { return requests_per_adapter[adapter]; }
