// The recorders found at start-up: CD/DVD devices reported by the SCSI layer, at most
// four, in adapter-then-target order. Every dialog names a recorder by its index here.
#pragma once

#include <cstdint>

namespace ortolan {

constexpr int MAX_DRIVES = 4;
constexpr int DRIVE_IDENT_LENGTH = 28;  // vendor (8), product (16), revision (4)

struct DriveEntry {
  char ident[DRIVE_IDENT_LENGTH + 1];  // INQUIRY bytes 8..35 as they come, terminated
  int32_t ha_id;                       // adapter number
  int32_t target_id;                   // target id on that adapter
};

struct DriveTable {
  DriveEntry entries[MAX_DRIVES];
  int32_t drive_count;
};

extern DriveTable drive_table;

// Scans every adapter and target of the SCSI layer and lists the CD/DVD devices that
// answer INQUIRY. Returns 0, or 17 when the layer reports itself unusable (the table then
// stays empty).
int32_t discover_drives();

// Empties the table.
void clear_drive_table();

}  // namespace ortolan
