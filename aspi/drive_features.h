// What a virtual recorder tells about itself, as burning programs and the kernel's CD
// driver ask before they use a drive: its capabilities page (MODE SENSE page 2A), its
// features and profiles (GET CONFIGURATION), media events (GET EVENT STATUS
// NOTIFICATION), its mechanism (MECHANISM STATUS) and the disc's ATIP (READ TOC format 4).
// Each function gives the whole answer; the drive hands over what the allocation length
// allows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "aspi/disc_state.h"
#include "aspi/sense.h"

namespace aspi {

struct DriveLook {
  bool erasable;        // the disc is a CD-RW
  bool disc_present;    // a readable disc is in the closed tray
  bool tray_open;
  bool locked;          // PREVENT MEDIUM REMOVAL in force
  uint32_t capacity;    // blocks, the disc's (or a default when there is none)
  bool media_changed;    // the disc was loaded, or a session closed or erased, since last told
};

// The write parameters page's fields a MODE SENSE reports (those last selected, else the
// drive's defaults: track at once, Mode 1, buffer underrun protection).
struct WritePage {
  uint8_t byte2 = 0x41, byte3 = 0x04, data_block_type = 8, session_format = 0;
};

// MODE SENSE: page 2A (capabilities), 05 (write parameters) or 0x3F (both) with a mode
// parameter header of 8 bytes (MODE SENSE(10)) or 4 (MODE SENSE(6)); `changeable` gives
// the mask of changeable values instead (none on page 2A). Other pages: nullopt.
std::optional<std::vector<uint8_t>> mode_sense_reply(const DriveLook& look, const WritePage& write_page,
                                                     uint8_t page, bool ten_byte_cdb, bool changeable);

// GET CONFIGURATION for request type `rt` (0 all features from `start`, 1 the current
// ones from `start`, 2 feature `start` only).
std::vector<uint8_t> configuration_reply(const DriveLook& look, uint8_t rt, uint16_t start);

// GET EVENT STATUS NOTIFICATION (polled) for the classes in `class_request`: the media
// class is the only one offered; a changed disc is reported as new media, which makes
// the kernel read its capacity and table of contents again.
std::vector<uint8_t> event_status_reply(const DriveLook& look, uint8_t class_request);

// MECHANISM STATUS: the 8-byte header, no changer slots.
std::vector<uint8_t> mechanism_status_reply(const DriveLook& look);

// READ TOC/PMA/ATIP format 4: the disc's ATIP (lead-in start, last lead-out start, disc
// type).
std::vector<uint8_t> atip_reply(const DriveLook& look);

// READ TOC/PMA/ATIP format 2: the full table of contents of the complete sessions, as
// their lead-ins hold it (points A0, A1, A2 and the tracks per session; B0, the start of
// the next session's program area, while the disc takes another session; C0 in the
// first). nullopt while no session is complete.
std::optional<std::vector<uint8_t>> full_toc_reply(const DiscState& disc);

// READ FORMAT CAPACITIES: the current capacity (formatted for a CD-RW) and, for a CD-RW,
// one full format descriptor.
std::vector<uint8_t> format_capacities_reply(const DriveLook& look);

}  // namespace aspi
