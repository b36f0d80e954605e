#include "write/session_left_open_check.h"

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/progress.h"
#include "base/status.h"
#include "recorder/scsi_command.h"
#include "recorder/session_left_open.h"
#include "ui/warning_boxes.h"

namespace ortolan {

bool close_session_before_write(const WriteJob& job) {
  // The box stays on the screen while the drive writes the lead-out and the lead-in.
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = save_whole_screen();
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_CLOSING_SESSION_LEFT_OPEN)};
  show_message(0, nullptr, lines, 2, 0);
  const int32_t status = close_session_left_open(job.drive_index);
  if (status == STATUS_OK) return true;
  show_drive_failure(status, last_sense);
  return false;
}

void show_left_open_note(LeftOpenSession session) {
  if (session == LeftOpenSession::kNone) return;
  const char* lines[] = {PLUGIN_NAME,
                         get_msg(session == LeftOpenSession::kClosed ? MSG_SESSION_LEFT_OPEN_CLOSED
                                                                     : MSG_SESSION_LEFT_OPEN_TEST),
                         get_msg(MSG_OK)};
  show_message(0, nullptr, lines, 3, 1);
}

}  // namespace ortolan
