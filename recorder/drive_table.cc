#include "recorder/drive_table.h"

#include <cstring>

#include "api/aspi.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/scsi_command.h"

namespace ortolan {

DriveTable drive_table{};

void clear_drive_table() { drive_table = DriveTable{}; }

namespace {

constexpr uint8_t CD_DVD_DEVICE = 0x05;  // peripheral qualifier 0, device type 5

// Number of target ids the SCSI layer reports for `adapter`.
int adapter_targets(uint8_t adapter) {
  AspiAdapterInquiry inquiry{};
  inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
  inquiry.adapter = adapter;
  plugin_state.aspi_send_command(&inquiry);
  return inquiry.adapter_unique[3];
}

}  // namespace

int32_t discover_drives() {
  const uint32_t support = plugin_state.aspi_support_info();
  const int adapters = support & 0xFF;
  const uint8_t status = (support >> 8) & 0xFF;
  if (status != ASPI_STATUS_DONE && status != ASPI_STATUS_NO_ADAPTERS) return STATUS_NO_ASPI;

  const platform::EventHandle event = platform::event_create(true, false);
  // Data buffers go to the SCSI layer, which may move them by DMA: whole pages.
  auto* inquiry = static_cast<uint8_t*>(platform::page_alloc(INQUIRY_LENGTH));
  if (event == platform::NO_EVENT || inquiry == nullptr) {
    platform::event_close(event);
    platform::page_free(inquiry, INQUIRY_LENGTH);
    return STATUS_NO_MEMORY;
  }
  AspiExecuteScsi request;
  for (int adapter = 0; adapter < adapters && drive_table.drive_count < MAX_DRIVES; ++adapter) {
    const int targets = adapter_targets(static_cast<uint8_t>(adapter));
    for (int target = 0; target < targets && drive_table.drive_count < MAX_DRIVES; ++target) {
      DriveEntry& entry = drive_table.entries[drive_table.drive_count];
      entry.ha_id = adapter;
      entry.target_id = target;
      send_and_wait(entry, TEST_UNIT_READY, nullptr, 0, event, &request);
      std::memset(inquiry, 0, INQUIRY_LENGTH);
      if (send_and_wait(entry, INQUIRY, inquiry, INQUIRY_LENGTH, event, &request) ==
              ASPI_STATUS_DONE &&
          inquiry[0] == CD_DVD_DEVICE) {
        // Padding zeros would end the text early: the ident is always 28 characters.
        for (int i = 0; i < DRIVE_IDENT_LENGTH; ++i) {
          entry.ident[i] = inquiry[8 + i] != 0 ? static_cast<char>(inquiry[8 + i]) : ' ';
        }
        entry.ident[DRIVE_IDENT_LENGTH] = '\0';
        ++drive_table.drive_count;
      }
    }
  }
  platform::page_free(inquiry, INQUIRY_LENGTH);
  platform::event_close(event);
  return STATUS_OK;
}

}  // namespace ortolan
