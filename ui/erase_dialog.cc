#include "ui/erase_dialog.h"

#include <optional>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/status.h"
#include "recorder/erase.h"
#include "recorder/scsi_command.h"
#include "settings/settings.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

constexpr RecorderChoiceDialog ERASE_DIALOG = {MSG_ERASE_TITLE, MSG_FULL_ERASE, "EraseDlg"};

}  // namespace

void build_erase_dialog(FarDialogItem items[RECORDER_CHOICE_ITEMS]) {
  // A remembered recorder that is not listed any more preselects none.
  build_recorder_choice(ERASE_DIALOG, settings.blank_drive_n, settings.full_blank != 0, items);
}

void erase_dialog() {
  const std::optional<RecorderChoice> answer =
      ask_recorder_choice(ERASE_DIALOG, settings.blank_drive_n, settings.full_blank != 0);
  if (!answer) return;
  const int chosen = answer->chosen;
  settings.full_blank = answer->option ? 1 : 0;
  if (chosen == answer->recorders) {
    // Nothing to erase: no recorder was found, or none was selected.
    show_warning(answer->recorders == 0 ? STATUS_NO_ASPI : STATUS_NO_NAME);
    save_settings();
    return;
  }
  settings.blank_drive_n = chosen;

  const ScreenHandle screen = save_whole_screen();
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_ERASING)};
  show_message(0, nullptr, lines, 2, 0);  // stays while the drive blanks
  const int32_t status = erase_disc(chosen, settings.full_blank != 0);
  restore_saved_screen(screen);
  if (status != STATUS_OK) {
    show_drive_failure(status, last_sense);
  } else {
    // An erase takes minutes: its end is said, not only the box taken away.
    const char* done[] = {PLUGIN_NAME, get_msg(MSG_ERASED), get_msg(MSG_OK)};
    show_message(0, nullptr, done, 3, 1);
  }
  save_settings();
}

}  // namespace ortolan
