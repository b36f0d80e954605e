// A small SCSI layer for the host's recorder listing: one adapter with three targets, a
// disk at 0, a CD recorder at 1 (whose INQUIRY completes later, from another thread, as a
// real layer's does; it holds no disc) and nothing at 2.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "api/aspi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The thread that completes the pending request; joined before the next one starts and
// when the module is unloaded.
struct Completer {
  std::thread thread;
  ~Completer() { finish(); }
  void finish() {
    if (thread.joinable()) thread.join();
  }
} g_completer;

void signal(intptr_t event) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(static_cast<int>(event), &one, sizeof one);
}

void answer_inquiry(AspiExecuteScsi* request, uint8_t peripheral, const char* ident) {
  uint8_t data[36] = {};
  data[0] = peripheral;
  data[4] = 31;
  std::memcpy(data + 8, ident, 28);
  std::memcpy(request->data, data, request->data_length < 36 ? request->data_length : 36);
  __atomic_store_n(&request->status, ASPI_STATUS_DONE, __ATOMIC_RELEASE);
}

}  // namespace

FAKE_EXPORT uint32_t GetASPI32SupportInfo(void) {
  return (static_cast<uint32_t>(ASPI_STATUS_DONE) << 8) | 1;
}

FAKE_EXPORT uint32_t SendASPI32Command(void* block) {
  auto* header = static_cast<uint8_t*>(block);
  if (header[0] == ASPI_CMD_ADAPTER_INQUIRY) {
    auto* inquiry = static_cast<AspiAdapterInquiry*>(block);
    inquiry->adapter_count = 1;
    inquiry->status = inquiry->adapter == 0 ? ASPI_STATUS_DONE : ASPI_STATUS_INVALID_ADAPTER;
    inquiry->adapter_unique[3] = 3;
    return inquiry->status;
  }
  auto* request = static_cast<AspiExecuteScsi*>(block);
  g_completer.finish();
  switch (request->target) {
    case 0:
      answer_inquiry(request, 0x00, "FAKE    Disk            0001");
      break;
    case 1:
      if (request->cdb[0] != 0x12) {  // anything but INQUIRY: medium not present
        request->sense_area[0] = 0x70;
        request->sense_area[2] = 0x02;
        request->sense_area[12] = 0x3A;
        request->status = ASPI_STATUS_ERROR;
        break;
      }
      request->status = ASPI_STATUS_PENDING;
      g_completer.thread = std::thread([request] {
        answer_inquiry(request, 0x05, "ORTOLAN Virtual CD-RW   1.00");
        signal(request->completion_event);
      });
      return ASPI_STATUS_PENDING;
    default:
      request->status = ASPI_STATUS_NO_DEVICE;
      break;
  }
  signal(request->completion_event);
  return request->status;
}
