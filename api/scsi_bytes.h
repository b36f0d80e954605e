// SCSI's own layout, as the SCSI layer, the host and the plug-in all read and write it:
// every multi-byte field of a command and of its data is big-endian, and a command's
// operation code says by its group how long the command is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scsi {

inline uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t get_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void put_be16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

inline void put_be32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// The length of a command (its CDB) as the group of its operation code, the top three
// bits, defines it; 0 for groups 3, 6 and 7, whose length is reserved or the vendor's.
constexpr size_t cdb_length(uint8_t operation_code) {
  switch (operation_code >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 0;
  }
}

}  // namespace scsi
