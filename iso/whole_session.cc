#include "iso/whole_session.h"

#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/status.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "recorder/session_left_open.h"

namespace ortolan {

SessionChoice session_choice;

namespace {

constexpr uint32_t SECTOR = 2048;
// Descriptors read before the set counts as having no terminator.
constexpr uint32_t DESCRIPTORS_MAX = 64;
// Highest block a CD can address; the limit when the drive does not tell a session's end.
constexpr uint32_t DISC_BLOCKS_MAX = 449849;
// READ TRACK INFORMATION's address type for a session number (its first track answers).
constexpr uint8_t ADDRESS_SESSION = 0x02;

uint32_t little32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}
uint32_t big32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// The commands of one choice: a completion event and a sector buffer.
class SessionReader {
 public:
  explicit SessionReader(const DriveEntry& drive)
      : drive_(drive),
        buffer_(static_cast<uint8_t*>(platform::page_alloc(SECTOR))),
        event_(platform::event_create(true, false)) {}
  ~SessionReader() {
    platform::event_close(event_);
    platform::page_free(buffer_, SECTOR);
  }
  SessionReader(const SessionReader&) = delete;
  SessionReader& operator=(const SessionReader&) = delete;

  bool usable() const { return buffer_ != nullptr && event_ != platform::NO_EVENT; }
  const uint8_t* data() const { return buffer_; }

  bool send(const ScsiCommand& command, uint32_t length) {
    std::memset(buffer_, 0, SECTOR);
    AspiExecuteScsi request;
    return send_and_wait(drive_, command, buffer_, length, event_, &request) == ASPI_STATUS_DONE;
  }
  bool read_sector(uint32_t lba) {
    ScsiCommand read = READ_10;
    patch_big_endian(read, 2, 4, lba);
    return send(read, SECTOR);
  }
  bool track_information(uint8_t address_type, uint32_t number) {
    ScsiCommand info = READ_TRACK_INFORMATION;
    info.cdb[1] = address_type;
    patch_big_endian(info, 2, 4, number);
    return send(info, TRACK_INFORMATION_LENGTH);
  }

 private:
  const DriveEntry& drive_;
  uint8_t* buffer_;
  platform::EventHandle event_;
};

// The block after the last recorded track of the session whose first track is
// `first_track`; DISC_BLOCKS_MAX when the drive does not tell.
uint32_t session_end(SessionReader& reader, uint8_t first_track) {
  uint32_t end = 0;
  int session = -1;
  for (uint32_t track = first_track; track >= 1 && track <= 99; ++track) {
    if (!reader.track_information(1, track)) break;
    const uint8_t* answer = reader.data();
    if (session < 0) session = answer[3];
    const uint32_t length = big32(answer + 24);
    if (answer[3] != session || length == 0) break;
    const uint64_t track_end = uint64_t{big32(answer + 8)} + length;
    if (track_end > end && track_end <= DISC_BLOCKS_MAX) end = static_cast<uint32_t>(track_end);
  }
  return end == 0 ? DISC_BLOCKS_MAX : end;
}

enum class Volume { kWhole, kCutOff, kUnreadable };

// Whether the volume of the session from `start` to `end` is whole: its first descriptor
// recorded, and the blocks its primary descriptor claims (counted from block 0 of the
// disc, as a session's volume counts them) recorded too. A descriptor set that is damaged
// otherwise (sectors that hold no descriptor, no terminator) is left to the import to
// report: it is not a cut-off volume.
Volume volume_at(SessionReader& reader, uint32_t start, uint32_t end) {
  for (uint32_t index = 0; index < DESCRIPTORS_MAX; ++index) {
    const uint64_t lba = uint64_t{start} + 16 + index;
    if (lba >= end) return index == 0 ? Volume::kCutOff : Volume::kWhole;
    if (!reader.read_sector(static_cast<uint32_t>(lba))) return Volume::kUnreadable;
    const uint8_t* sector = reader.data();
    if (std::memcmp(sector + 1, "CD001", 5) != 0 || sector[0] == 255) return Volume::kWhole;
    if (sector[0] == 1 && little32(sector + 80) > end) return Volume::kCutOff;
  }
  return Volume::kWhole;
}

}  // namespace

int32_t choose_session(int32_t drive, SessionChoice* choice) {
  *choice = SessionChoice{};
  if (drive < 0 || drive >= drive_table.drive_count) return STATUS_NO_NAME;
  SessionReader reader(drive_table.entries[drive]);
  if (!reader.usable()) return STATUS_NO_MEMORY;
  if (reader.send(READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH)) {
    choice->left_open = last_session_left_open(reader.data());
  }
  // The table of contents names the last complete session; a disc whose only session was
  // left open has none.
  if (!reader.send(READ_TOC_SESSIONS, TOC_SESSIONS_LENGTH)) {
    return choice->left_open ? STATUS_OK : STATUS_TOC_UNREADABLE;
  }
  uint32_t session = reader.data()[3];
  uint32_t start = big32(reader.data() + 8);
  uint8_t first_track = reader.data()[6];
  while (session > 0) {
    switch (volume_at(reader, start, session_end(reader, first_track))) {
      case Volume::kUnreadable: return STATUS_READ_FAILED;
      case Volume::kWhole:
        choice->number = session;
        choice->start = start;
        choice->first_track = first_track;
        return STATUS_OK;
      case Volume::kCutOff: break;
    }
    // The session before it, by its first track.
    choice->cut_off_after = true;
    if (--session == 0) break;
    if (!reader.track_information(ADDRESS_SESSION, session)) return STATUS_TOC_UNREADABLE;
    start = big32(reader.data() + 8);
    first_track = reader.data()[2];
  }
  return STATUS_OK;  // no session holds a whole volume: nothing to continue
}

void show_session_choice_note(const SessionChoice& choice) {
  if (!choice.left_open && !choice.cut_off_after) return;
  const std::string continued =
      choice.number == 0 ? std::string("none: the layout starts empty")
                         : "session " + std::to_string(choice.number) + ", from block " +
                               std::to_string(choice.start);
  const char* lines[] = {"Ortolan",
                         get_msg(choice.left_open ? MSG_IMPORT_LEFT_OPEN : MSG_IMPORT_CUT_OFF),
                         continued.c_str(), get_msg(MSG_OK)};
  show_message(0, "MultisessionNotes", lines, 4, 1);
}

}  // namespace ortolan
