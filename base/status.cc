/*
 * Keeps the outcome of the last operation and picks what a box shows for it: a help topic for a
 * status, a message number for a packed sense code. The status is a plain global, while the detail
 * text has a mutex because other threads may set it.
 */
#include "base/status.h"

#include <cerrno>
#include <mutex>
#include <string>

#include "base/messages.h"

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
  // Reading and clearing happen under one lock, so a detail set meanwhile by another thread is not
  // wiped unseen.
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
  // Any library call made between the refusal and this test could overwrite errno.
  return errno == EMFILE || errno == ENFILE ? STATUS_NO_HANDLES : STATUS_NO_MEMORY;
}

int sense_message(int32_t packed_sense) {
  if (packed_sense == PACKED_DRIVE_BUSY) return STATUS_DRIVE_BUSY;
  // Data protect, write protected: the medium, or the storage behind it, takes no data.
  constexpr int32_t WRITE_PROTECTED = 0x0727;
  constexpr int32_t SPACE_ALLOCATION_FAILED = 0x072707;
  // Must precede the next test, which drops the low byte and would match 0x072707 as well.
  if (packed_sense == SPACE_ALLOCATION_FAILED) return MSG_NO_SPACE_FOR_DATA;
  if (packed_sense >> 8 == WRITE_PROTECTED) return MSG_WRITE_PROTECTED;
  const int32_t sense_byte = packed_sense >> 16;  // byte 2 of the sense data, flags included
  // For 0x031100 the sense byte is 3, which gives message 90 + 3 - 1 = 92.
  if (sense_byte >= 1 && sense_byte <= 6) return MSG_SENSE_KEY_1 + sense_byte - 1;
  if (sense_byte == 11) return MSG_SENSE_ABORTED;
  return MSG_SENSE_OTHER;
}

}  // namespace ortolan
