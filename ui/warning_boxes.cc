/*
 * Turns a status or a packed sense value into an array of text lines for show_message, the
 * button's text last. show_drive_failure picks which of the two boxes is shown.
 */
#include "ui/warning_boxes.h"

#include <string>

#include "base/host_services.h"
#include "base/message_format.h"
#include "base/messages.h"
#include "base/status.h"

namespace ortolan {

void show_warning(int32_t status) {
  const std::string detail = take_status_detail();
  if (detail.empty()) {
    // Without a detail its row is dropped, so the line count passed is 3 instead of 4.
    const char* lines[] = {get_msg(MSG_WARNING_TITLE), get_msg(status), get_msg(MSG_OK)};
    show_message(MESSAGE_WARNING | MESSAGE_LOWER, help_topic_of(status), lines, 3, 1);
    return;
  }
  const char* lines[] = {get_msg(MSG_WARNING_TITLE), get_msg(status), detail.c_str(),
                         get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING | MESSAGE_LOWER, help_topic_of(status), lines, 4, 1);
}

void show_write_error(int32_t packed_sense) {
  // Kept in a named string because lines stores only its pointer, which must stay valid until
  // show_message returns.
  const std::string code_line =
      format_message(get_msg(MSG_SENSE_CODE_FORMAT), {static_cast<int64_t>(packed_sense)},
                     MESSAGE_LINE_MAX);
  const char* lines[] = {get_msg(STATUS_WRITE_FAILED), get_msg(sense_message(packed_sense)),
                         code_line.c_str(), get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING | MESSAGE_LOWER, "WriteErrors", lines, 4, 1);
}

void show_drive_failure(int32_t status, int32_t packed_sense) {
  // packed_sense is used for this status only; otherwise it is ignored.
  if (status == STATUS_WRITE_FAILED) {
    show_write_error(packed_sense);
  } else {
    show_warning(status);
  }
}

}  // namespace ortolan
