// Sending one SCSI command to a recorder and waiting for it to end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/aspi.h"
#include "platform/events.h"
#include "recorder/drive_table.h"

namespace ortolan {

// A command: its bytes (up to 16) and the request flags that give its data direction.
struct ScsiCommand {
  uint8_t cdb[ASPI_CDB_SIZE];
  uint8_t cdb_length;
  uint8_t flags;  // AspiFlags, event notification included
};

constexpr ScsiCommand TEST_UNIT_READY = {{0x00, 0, 0, 0, 0, 0}, 6, 0x50};
constexpr ScsiCommand INQUIRY = {{0x12, 0, 0, 0, 0x24, 0}, 6, 0x48};
constexpr size_t INQUIRY_LENGTH = 36;

// Fills `request` for `command` to `drive` with the given data buffer, clears `event`,
// sends the request and waits for the event without a time-out. Returns the request's
// status (ASPI_STATUS_DONE for success); the sense data is in the request.
uint8_t send_and_wait(const DriveEntry& drive, const ScsiCommand& command, void* data,
                      uint32_t data_length, platform::EventHandle event,
                      AspiExecuteScsi* request);

}  // namespace ortolan
