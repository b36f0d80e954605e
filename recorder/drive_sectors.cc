#include "recorder/drive_sectors.h"

#include <cstring>

#include "base/status.h"
#include "iso/session_import.h"
#include "platform/memory.h"
#include "recorder/session_left_open.h"

namespace ortolan {

namespace {

constexpr uint32_t SECTOR = 2048;
// READ TRACK INFORMATION's address type for a session number (its first track answers).
constexpr uint8_t ADDRESS_SESSION = 0x02;

uint32_t big32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

}  // namespace

DriveSectors::DriveSectors(const DriveEntry& drive)
    : drive_(drive),
      buffer_(static_cast<uint8_t*>(platform::page_alloc(SECTOR))),
      event_(platform::event_create(true, false)),
      refused_(event_ == platform::NO_EVENT ? refused_resource_status() : STATUS_NO_MEMORY) {}

DriveSectors::~DriveSectors() {
  platform::event_close(event_);
  platform::page_free(buffer_, SECTOR);
}

int32_t DriveSectors::refused() const { return buffer_ == nullptr ? STATUS_NO_MEMORY : refused_; }

bool DriveSectors::send(const ScsiCommand& command, uint32_t length) {
  std::memset(buffer_, 0, SECTOR);
  AspiExecuteScsi request;
  const bool done = send_and_wait(drive_, command, length == 0 ? nullptr : buffer_, length,
                                  event_, &request) == ASPI_STATUS_DONE;
  failure_ = done ? 0 : pack_sense(request);
  return done;
}

int32_t DriveSectors::access() {
  send(TEST_UNIT_READY, 0);
  if (send(READ_TOC_SESSIONS, TOC_SESSIONS_LENGTH)) return STATUS_OK;
  if (failure_ == PACKED_DRIVE_BUSY) return STATUS_DRIVE_BUSY;
  if (failure_ >> 8 == 0x0727) return STATUS_WRITE_PROTECTED;
  return STATUS_OK;
}

bool DriveSectors::last_session_left_open() {
  return send(READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH) && ortolan::last_session_left_open(buffer_);
}

bool DriveSectors::last_session(DiscSession* session) {
  if (!send(READ_TOC_SESSIONS, TOC_SESSIONS_LENGTH)) return false;
  session->number = buffer_[3];
  session->start = big32(buffer_ + 8);
  session->first_track = buffer_[6];
  session->end = session_end(session->first_track);
  return true;
}

bool DriveSectors::session(uint32_t number, DiscSession* session) {
  ScsiCommand info = READ_TRACK_INFORMATION;
  info.cdb[1] = ADDRESS_SESSION;
  patch_big_endian(info, 2, 4, number);
  if (!send(info, TRACK_INFORMATION_LENGTH)) return false;
  session->number = number;
  session->start = big32(buffer_ + 8);
  session->first_track = buffer_[2];
  session->end = session_end(session->first_track);
  return true;
}

uint32_t DriveSectors::session_end(uint8_t first_track) {
  uint32_t end = 0;
  int session = -1;
  for (uint32_t track = first_track; track >= 1 && track <= 99; ++track) {
    ScsiCommand info = READ_TRACK_INFORMATION;
    patch_big_endian(info, 2, 4, track);
    if (!send(info, TRACK_INFORMATION_LENGTH)) break;
    // Byte 3: the session's number (low byte); the open session's tracks come after.
    if (session < 0) session = buffer_[3];
    const uint32_t length = big32(buffer_ + 24);
    if (buffer_[3] != session || length == 0) break;
    const uint64_t track_end = uint64_t{big32(buffer_ + 8)} + length;
    if (track_end > end && track_end <= DISC_BLOCKS_MAX) end = static_cast<uint32_t>(track_end);
  }
  return end == 0 ? DISC_BLOCKS_MAX : end;
}

bool DriveSectors::read(uint32_t lba, uint32_t count, uint8_t* into) {
  for (uint32_t index = 0; index < count; ++index) {
    ScsiCommand read = READ_10;
    patch_big_endian(read, 2, 4, lba + index);
    if (!send(read, SECTOR)) return false;
    std::memcpy(into + size_t{index} * SECTOR, buffer_, SECTOR);
  }
  return true;
}

int32_t import_session(int32_t drive) {
  disc_import.left_out.clear();
  disc_import.left_out_count = 0;
  if (drive < 0 || drive >= drive_table.drive_count || drive >= MAX_DRIVES) {
    return set_status(STATUS_NO_NAME);
  }
  DriveSectors source(drive_table.entries[drive]);
  if (!source.usable()) return set_status(source.refused());
  return import_session(source);
}

}  // namespace ortolan
