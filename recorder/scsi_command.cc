#include "recorder/scsi_command.h"

#include <cstring>

#include "base/plugin_state.h"
#include "base/status.h"

namespace ortolan {

int32_t last_sense = 0;

void patch_big_endian(ScsiCommand& command, int offset, int bytes, uint32_t value) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
    command.cdb[offset + i] = static_cast<uint8_t>(value);
  }
}

uint8_t send_and_wait(const DriveEntry& drive, const ScsiCommand& command, void* data,
                      uint32_t data_length, platform::EventHandle event,
                      AspiExecuteScsi* request) {
  std::memset(request, 0, sizeof *request);
  request->command = ASPI_CMD_EXECUTE_SCSI;
  request->adapter = static_cast<uint8_t>(drive.ha_id);
  request->target = static_cast<uint8_t>(drive.target_id);
  request->lun = 0;
  request->flags = command.flags;
  request->data_length = data != nullptr ? data_length : 0;
  request->data = static_cast<uint8_t*>(data);
  request->sense_length = ASPI_SENSE_LENGTH;
  request->cdb_length = command.cdb_length;
  request->completion_event = event;
  std::memcpy(request->cdb, command.cdb, command.cdb_length);
  platform::event_reset(event);
  plugin_state.aspi_send_command(request);
  platform::event_wait(event, platform::WAIT_FOREVER);
  return request->status;
}

int32_t pack_sense(const AspiExecuteScsi& request) {
  // A drive held by another program answers BUSY without sense data.
  constexpr uint8_t TARGET_BUSY = 0x08;
  if (request.target_status == TARGET_BUSY && request.sense_area[2] == 0) return PACKED_DRIVE_BUSY;
  return static_cast<int32_t>(request.sense_area[2]) << 16 |
         static_cast<int32_t>(request.sense_area[12]) << 8 | request.sense_area[13];
}

void build_write_params_page(const WriteParameters& options, uint8_t page[WRITE_PARAMS_LENGTH]) {
  std::memset(page, 0, WRITE_PARAMS_LENGTH);
  uint8_t* mode_page = page + 8;  // after the mode parameter header
  mode_page[0] = 0x05;            // write parameters page
  mode_page[1] = 0x32;            // its length: 50
  mode_page[2] = 0x01;            // track at once
  if (options.test_mode) mode_page[2] |= 0x10;
  if (options.buffer_underrun_free) mode_page[2] |= 0x40;
  mode_page[3] = options.finalize ? 0x04 : 0xC4;  // data track; next session allowed or not
  mode_page[4] = options.mode2 ? 0x0A : 0x08;     // data block type
  mode_page[8] = options.mode2 ? 0x20 : 0x00;     // session format: CD-ROM XA or CD-ROM
}

}  // namespace ortolan
