// The data the virtual drives return: standard INQUIRY data, and the MMC answers worked
// out from a disc's state (disc information, track information, table of contents,
// buffer capacity). Each function gives the whole answer; the drive hands over as much of
// it as the command's allocation length allows.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "aspi/disc_state.h"
#include "aspi/sense.h"

namespace aspi {

using Reply = std::variant<std::vector<uint8_t>, Sense>;

// Standard INQUIRY data, 36 bytes: peripheral device type `device_type` (5 CD/DVD, 0
// direct access), removable, and the identification fields space-padded to 8, 16 and 4
// characters (longer texts are refused by an assertion: they are constants of this layer).
std::vector<uint8_t> inquiry_data(uint8_t device_type, const std::string& vendor, const std::string& product,
                                  const std::string& revision);

// Standard disc information, 34 bytes.
std::vector<uint8_t> disc_information(const DiscState& disc, bool erasable);

// Track information, 48 bytes, for the track READ TRACK INFORMATION names: by its address
// type (0 a block in the track, 1 a track number where 0xFF is the incomplete track, 2 the
// first track of a session) and the number in the CDB.
Reply track_information(const DiscState& disc, uint8_t address_type, uint32_t number);

// READ TOC/PMA/ATIP in format 0 (the table of contents from track `first_track`, 0xAA for
// the lead-out only) or 1 (multi-session information), with times instead of block
// addresses when `msf`. Only complete sessions have a table of contents.
Reply table_of_contents(const DiscState& disc, uint8_t format, bool msf, uint8_t first_track);

// READ CAPACITY data, 8 bytes: the last block of the last complete session (0 while no
// session is complete: a blank disc, or a first session still open) and the block length,
// 2048.
std::vector<uint8_t> capacity_data(const DiscState& disc);

// READ BUFFER CAPACITY data, 12 bytes: buffer length and free bytes, or with `in_blocks`
// the free space in whole blocks.
std::vector<uint8_t> buffer_capacity(uint32_t length, uint32_t free_bytes, bool in_blocks);

}  // namespace aspi
