#include "recorder/scsi_command.h"

#include <cstring>

#include "shell/plugin_state.h"

namespace ortolan {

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
  aspi_send_command(request);
  platform::event_wait(event, platform::WAIT_FOREVER);
  return request->status;
}

}  // namespace ortolan
