#include "recorder/erase.h"

#include "base/host_services.h"
#include "base/messages.h"
#include "base/status.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/recorder_lines.h"
#include "recorder/scsi_command.h"
#include "recorder/write_engine.h"
#include "settings/settings.h"
#include "ui/dialog_items.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

constexpr const char* PLUGIN_NAME = "Ortolan";

enum EraseMessage : int {
  MSG_ERASE_TITLE = 71,
  MSG_FULL_ERASE = 72,
  MSG_ERASING = 73,
};

// Items 3..6 (the recorder lines) are filled in from the drive table.
constexpr DialogItemLayout LAYOUT[ERASE_DIALOG_ITEMS] = {
    {ITEM_DOUBLE_BOX, 2, 1, 39, 11, 0, MSG_ERASE_TITLE},
    {ITEM_BUTTON, 13, 10, 18, 10, 0, MSG_OK},
    {ITEM_BUTTON, 20, 10, 25, 10, 0, MSG_CANCEL},
    {ITEM_TEXT, 5, 3, 38, 3, 0, -1},
    {ITEM_TEXT, 5, 4, 38, 4, 0, -1},
    {ITEM_TEXT, 5, 5, 38, 5, 0, -1},
    {ITEM_TEXT, 5, 6, 38, 6, 0, -1},
    {ITEM_CHECK_BOX, 5, 8, 38, 8, 0, MSG_FULL_ERASE},
};

}  // namespace

void build_erase_dialog(FarDialogItem items[ERASE_DIALOG_ITEMS]) {
  lay_out_dialog(LAYOUT, ERASE_DIALOG_ITEMS, items);
  items[ERASE_ITEM_CONFIRM].DefaultButton = 1;
  // A remembered recorder that is not listed any more preselects none.
  fill_recorder_lines(&items[ERASE_ITEM_FIRST_RECORDER], settings.blank_drive_n);
  items[ERASE_ITEM_FULL].Selected = settings.full_blank != 0 ? 1 : 0;
}

void erase_dialog() {
  FarDialogItem items[ERASE_DIALOG_ITEMS];
  build_erase_dialog(items);
  if (run_dialog(ERASE_DIALOG_WIDTH, ERASE_DIALOG_HEIGHT, "EraseDlg", items,
                 ERASE_DIALOG_ITEMS) != ERASE_ITEM_CONFIRM) {
    return;
  }
  const int recorders = listed_recorder_count();
  const int chosen = chosen_recorder_line(&items[ERASE_ITEM_FIRST_RECORDER]);
  settings.full_blank = items[ERASE_ITEM_FULL].Selected != 0 ? 1 : 0;
  if (chosen == recorders) {
    // Nothing to erase: no recorder was found, or none was selected.
    show_warning(recorders == 0 ? STATUS_NO_ASPI : STATUS_NO_NAME);
    save_settings();
    return;
  }
  settings.blank_drive_n = chosen;

  const ScreenHandle screen = save_whole_screen();
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_ERASING)};
  show_message(0, nullptr, lines, 2, 0);  // stays while the drive blanks
  const int32_t status = erase_disc(chosen, settings.full_blank != 0);
  restore_saved_screen(screen);
  if (status == STATUS_WRITE_FAILED) {
    show_write_error(last_sense);
  } else if (status != STATUS_OK) {
    show_warning(status);
  } else {
    // An erase takes minutes: its end is said, not only the box taken away.
    const char* done[] = {PLUGIN_NAME, get_msg(MSG_ERASED), get_msg(MSG_OK)};
    show_message(0, nullptr, done, 3, 1);
  }
  save_settings();
}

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
