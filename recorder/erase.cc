#include "recorder/erase.h"

#include "base/status.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "recorder/write_engine.h"

namespace ortolan {

int32_t erase_disc(int32_t index, bool full) {
  if (index < 0 || index >= drive_table.drive_count) return engine_status = STATUS_NO_NAME;
  const DriveEntry& drive = drive_table.entries[index];
  // The parameter list goes to the SCSI layer: whole pages.
  auto* page = static_cast<uint8_t*>(platform::page_alloc(WRITE_PARAMS_LENGTH));
  const platform::EventHandle event = platform::event_create(true, false);
  if (page == nullptr || event == platform::NO_EVENT) {
    const int32_t refused = page == nullptr ? STATUS_NO_MEMORY : refused_resource_status();
    platform::page_free(page, WRITE_PARAMS_LENGTH);
    platform::event_close(event);
    return engine_status = refused;
  }
  AspiExecuteScsi request;
  engine_status = STATUS_OK;
  send_and_wait(drive, TEST_UNIT_READY, nullptr, 0, event, &request);
  // A write-once disc is named as such rather than by the drive's refusal of BLANK. A disc
  // whose information does not come is left to the commands below to report.
  static_assert(DISC_INFORMATION_LENGTH <= WRITE_PARAMS_LENGTH);
  if (send_and_wait(drive, READ_DISC_INFORMATION, page, DISC_INFORMATION_LENGTH, event,
                    &request) == ASPI_STATUS_DONE &&
      (page[2] & DISC_ERASABLE) == 0) {
    platform::event_close(event);
    platform::page_free(page, WRITE_PARAMS_LENGTH);
    return engine_status = STATUS_NOT_ERASABLE;
  }
  build_write_params_page({false, false, false, false}, page);
  if (send_and_wait(drive, MODE_SELECT_10, page, WRITE_PARAMS_LENGTH, event, &request) !=
      ASPI_STATUS_DONE) {
    last_sense = pack_sense(request);
    engine_status = STATUS_WRITE_FAILED;
  } else {
    ScsiCommand prevent = PREVENT_REMOVAL;
    prevent.flags = FLAGS_NONE;
    send_and_wait(drive, prevent, nullptr, 0, event, &request);
    // Not immediate: the command ends when the drive has finished blanking.
    if (send_and_wait(drive, full ? BLANK_FULL : BLANK_MINIMAL, nullptr, 0, event, &request) !=
        ASPI_STATUS_DONE) {
      last_sense = pack_sense(request);
      engine_status = STATUS_WRITE_FAILED;
    }
  }
  send_and_wait(drive, ALLOW_REMOVAL, nullptr, 0, event, &request);
  platform::event_close(event);
  platform::page_free(page, WRITE_PARAMS_LENGTH);
  return engine_status;
}

}  // namespace ortolan
