#include "recorder/session_left_open.h"

#include <cstring>

#include "base/status.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "recorder/write_engine.h"

namespace ortolan {

namespace {

// READ DISC INFORMATION, byte 2 bits 2-3: the state of the last session.
constexpr uint8_t LAST_SESSION_STATE = 0x0C;
constexpr uint8_t LAST_SESSION_INCOMPLETE = 0x04;
// READ TRACK INFORMATION: byte 6 low half the data mode (2: Mode 2), byte 7 bit 0 the next
// writable address valid, bit 1 the last recorded address valid (the track holds data).
constexpr uint8_t DATA_MODE = 0x0F;
constexpr uint8_t DATA_MODE_2 = 2;
constexpr uint8_t NEXT_WRITABLE_VALID = 0x01;
constexpr uint8_t LAST_RECORDED_VALID = 0x02;
constexpr uint32_t TRACK_PREGAP = 150;

uint32_t big_endian32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The commands of one close to one recorder.
struct Closer {
  const DriveEntry& drive;
  platform::EventHandle event;
  uint8_t* data;  // one page: replies, and the write parameters
  AspiExecuteScsi request{};

  bool send(const ScsiCommand& command, uint32_t length = 0) {
    if (command.flags == FLAGS_IN) std::memset(data, 0, platform::page_size());
    return send_and_wait(drive, command, length > 0 ? data : nullptr, length, event, &request) ==
           ASPI_STATUS_DONE;
  }
  // Sends `command`; a refusal becomes the close's status and sense. False then.
  bool send_examined(const ScsiCommand& command, uint32_t length = 0) {
    if (send(command, length)) return true;
    last_sense = pack_sense(request);
    engine_status = STATUS_WRITE_FAILED;
    return false;
  }
  bool track_information(uint32_t number) {
    ScsiCommand command = READ_TRACK_INFORMATION;
    patch_big_endian(command, 2, 4, number);
    return send_examined(command, TRACK_INFORMATION_LENGTH);
  }
};

// The closing itself, the medium locked: the open track when it holds data, then the
// session in the mode of its first track.
void close_tracks_and_session(Closer& closer) {
  if (!closer.send_examined(READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH)) return;
  const uint32_t first_track = closer.data[10] << 8 | closer.data[5];
  if (!closer.track_information(first_track)) return;
  const bool mode2 = (closer.data[6] & DATA_MODE) == DATA_MODE_2;
  if (!closer.track_information(0xFF)) return;
  const bool holds_data = incomplete_track_holds_data(closer.data);
  const uint16_t open_track = closer.data[2];
  // The session is closed as one after which another may follow: what the write parameters
  // page says, in the data mode the session's tracks have.
  build_write_params_page({false, false, false, mode2}, closer.data);
  if (!closer.send_examined(MODE_SELECT_10, WRITE_PARAMS_LENGTH)) return;
  if (holds_data) {
    ScsiCommand close_track = CLOSE_TRACK;
    patch_big_endian(close_track, 4, 2, open_track);
    if (!closer.send_examined(close_track)) return;
  }
  closer.send_examined(CLOSE_SESSION);
}

}  // namespace

bool last_session_left_open(const uint8_t* disc_information) {
  return (disc_information[2] & LAST_SESSION_STATE) == LAST_SESSION_INCOMPLETE;
}

bool incomplete_track_holds_data(const uint8_t* track_information) {
  const uint32_t start = big_endian32(track_information + 8);
  const uint32_t next_writable = big_endian32(track_information + 12);
  return (track_information[7] & LAST_RECORDED_VALID) != 0 ||
         ((track_information[7] & NEXT_WRITABLE_VALID) != 0 && next_writable > start);
}

uint32_t blocks_taken_by_closing(const uint8_t* disc_information,
                                 const uint8_t* track_information) {
  const uint32_t sessions = uint32_t{disc_information[9]} << 8 | disc_information[4];
  const uint32_t gap = sessions <= 1 ? FIRST_SESSION_GAP : LATER_SESSION_GAP;
  return incomplete_track_holds_data(track_information) ? gap : gap - TRACK_PREGAP;
}

int32_t close_session_left_open(int32_t index) {
  if (index < 0 || index >= drive_table.drive_count) return engine_status = STATUS_NO_NAME;
  // Replies and the parameter list go to the SCSI layer: a whole page.
  Closer closer{drive_table.entries[index], platform::event_create(true, false),
                static_cast<uint8_t*>(platform::page_alloc(platform::page_size()))};
  engine_status = STATUS_OK;
  if (closer.event == platform::NO_EVENT || closer.data == nullptr) {
    engine_status = STATUS_NO_MEMORY;
  } else {
    closer.send(TEST_UNIT_READY);
    closer.send(PREVENT_REMOVAL);
    close_tracks_and_session(closer);
    closer.send(ALLOW_REMOVAL);
  }
  platform::event_close(closer.event);
  platform::page_free(closer.data, platform::page_size());
  return engine_status;
}

}  // namespace ortolan
