#include "iso/whole_session.h"

#include <cstring>
#include <string>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/status.h"

namespace ortolan {


namespace {

constexpr uint32_t SECTOR = 2048;
// Descriptors read before the set counts as having no terminator.
constexpr uint32_t DESCRIPTORS_MAX = 64;

uint32_t little32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

enum class Volume { kWhole, kCutOff, kUnreadable };

// Whether the volume of the session from `start` to `end` is whole: its first descriptor
// recorded, and the blocks its primary descriptor claims (counted from block 0 of the
// disc, as a session's volume counts them) recorded too. A descriptor set that is damaged
// otherwise (sectors that hold no descriptor, no terminator) is left to the import to
// report: it is not a cut-off volume.
Volume volume_at(SectorSource& source, uint32_t start, uint32_t end) {
  uint8_t sector[SECTOR];
  for (uint32_t index = 0; index < DESCRIPTORS_MAX; ++index) {
    const uint64_t lba = uint64_t{start} + 16 + index;
    if (lba >= end) return index == 0 ? Volume::kCutOff : Volume::kWhole;
    if (!source.read(static_cast<uint32_t>(lba), 1, sector)) return Volume::kUnreadable;
    if (std::memcmp(sector + 1, "CD001", 5) != 0 || sector[0] == 255) return Volume::kWhole;
    if (sector[0] == 1 && little32(sector + 80) > end) return Volume::kCutOff;
  }
  return Volume::kWhole;
}

}  // namespace

int32_t choose_session(SectorSource& source, SessionChoice* choice) {
  *choice = SessionChoice{};
  choice->left_open = source.last_session_left_open();
  // The table of contents names the last complete session; a disc whose only session was
  // left open has none.
  DiscSession session;
  if (!source.last_session(&session)) {
    return choice->left_open ? STATUS_OK : STATUS_TOC_UNREADABLE;
  }
  while (session.number > 0) {
    switch (volume_at(source, session.start, session.end)) {
      case Volume::kUnreadable: return STATUS_READ_FAILED;
      case Volume::kWhole:
        choice->number = session.number;
        choice->start = session.start;
        choice->end = session.end;
        choice->first_track = session.first_track;
        return STATUS_OK;
      case Volume::kCutOff: break;
    }
    // The session before it.
    choice->cut_off_after = true;
    const uint32_t before = session.number - 1;
    if (before == 0) break;
    if (!source.session(before, &session)) return STATUS_TOC_UNREADABLE;
    session.number = before;
  }
  return STATUS_OK;  // no session holds a whole volume: nothing to continue
}

void show_session_choice_note(const SessionChoice& choice) {
  if (!choice.left_open && !choice.cut_off_after) return;
  const std::string continued =
      choice.number == 0 ? std::string("none: the layout starts empty")
                         : "session " + std::to_string(choice.number) + ", from block " +
                               std::to_string(choice.start);
  const char* lines[] = {PLUGIN_NAME,
                         get_msg(choice.left_open ? MSG_IMPORT_LEFT_OPEN : MSG_IMPORT_CUT_OFF),
                         continued.c_str(), get_msg(MSG_OK)};
  show_message(0, "MultisessionNotes", lines, 4, 1);
}

}  // namespace ortolan
