#include "shell/status.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/codepage.h"
#include "shell/host_services.h"
#include "shell/message_format.h"
#include "shell/messages.h"

namespace ortolan {

int32_t last_status = 0;

namespace {

std::mutex detail_lock;
std::string status_detail;

}  // namespace

void set_status_detail(const std::string& detail) {
  const std::lock_guard<std::mutex> guard(detail_lock);
  status_detail = detail;
}

std::string take_status_detail() {
  const std::lock_guard<std::mutex> guard(detail_lock);
  std::string detail;
  detail.swap(status_detail);
  return detail;
}

const char* help_topic_of(int32_t status) {
  switch (status) {
    case STATUS_NAME_TOO_LONG:
    case STATUS_TOO_DEEP:
    case STATUS_PATH_TOO_LONG:
    case STATUS_BAD_CHARACTER:
      return "ISO_Notes";
    case STATUS_TOO_MANY_FOLDERS:
      return "ISO_Notes";
    case STATUS_WRITE_FAILED:
    case STATUS_IMAGE_TOO_LARGE:
    case STATUS_SOURCE_CHANGED:
    case STATUS_DRIVE_BUSY:
      return "WriteErrors";
    case STATUS_TOC_UNREADABLE:
    case STATUS_NO_ISO_VOLUME:
      return "NewDlg";
    case STATUS_NO_ASPI:
      return "ASPI_Notes";
    default:
      return nullptr;
  }
}

int32_t refused_resource_status() {
  return errno == EMFILE || errno == ENFILE ? STATUS_NO_HANDLES : STATUS_NO_MEMORY;
}

int sense_message(int32_t packed_sense) {
  if (packed_sense == PACKED_DRIVE_BUSY) return STATUS_DRIVE_BUSY;
  // Data protect, write protected: the medium, or the storage behind it, takes no data.
  constexpr int32_t WRITE_PROTECTED = 0x0727;
  constexpr int32_t SPACE_ALLOCATION_FAILED = 0x072707;
  if (packed_sense == SPACE_ALLOCATION_FAILED) return MSG_NO_SPACE_FOR_DATA;
  if (packed_sense >> 8 == WRITE_PROTECTED) return MSG_WRITE_PROTECTED;
  const int32_t sense_byte = packed_sense >> 16;  // byte 2 of the sense data, flags included
  if (sense_byte >= 1 && sense_byte <= 6) return MSG_SENSE_KEY_1 + sense_byte - 1;
  if (sense_byte == 11) return MSG_SENSE_ABORTED;
  return MSG_SENSE_OTHER;
}

void show_warning(int32_t status) {
  const std::string detail = take_status_detail();
  if (detail.empty()) {
    const char* lines[] = {get_msg(MSG_WARNING_TITLE), get_msg(status), get_msg(MSG_OK)};
    show_message(MESSAGE_WARNING | MESSAGE_LOWER, help_topic_of(status), lines, 3, 1);
    return;
  }
  const char* lines[] = {get_msg(MSG_WARNING_TITLE), get_msg(status), detail.c_str(),
                         get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING | MESSAGE_LOWER, help_topic_of(status), lines, 4, 1);
}

void show_write_error(int32_t packed_sense) {
  const std::string code_line =
      format_message(get_msg(MSG_SENSE_CODE_FORMAT), {static_cast<int64_t>(packed_sense)},
                     MESSAGE_LINE_MAX);
  const char* lines[] = {get_msg(STATUS_WRITE_FAILED), get_msg(sense_message(packed_sense)),
                         code_line.c_str(), get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING | MESSAGE_LOWER, "WriteErrors", lines, 4, 1);
}

const char* fit_text(const char* text, int width) {
  // Room for the widest result in characters of up to four bytes each.
  static char buffer[FIT_TEXT_MAX_WIDTH * 4 + 1];
  if (width < 0) width = 0;
  if (width > FIT_TEXT_MAX_WIDTH) width = FIT_TEXT_MAX_WIDTH;
  const std::string_view source = text != nullptr ? text : "";
  const size_t length = platform::oem_length(source);
  // Built in the buffer itself: this runs for every file a copy or a layout shows.
  const size_t room = sizeof buffer - 1;
  size_t size = 0;
  const auto append = [&](std::string_view part) {
    const size_t taken = std::min(part.size(), room - size);
    part.copy(buffer + size, taken);
    size += taken;
  };
  if (length > static_cast<size_t>(width)) {
    if (width < 3) {
      size = static_cast<size_t>(width);
      std::fill_n(buffer, size, '.');
    } else {
      append("...");
      append(source.substr(platform::oem_offset(source, length - (width - 3))));
    }
  } else {
    append(source);
    const size_t pad = std::min(static_cast<size_t>(width) - length, room - size);
    std::fill_n(buffer + size, pad, ' ');
    size += pad;
  }
  buffer[size] = '\0';
  return buffer;
}

}  // namespace ortolan
