// A recorder's disc as a sector source: READ(10) for its sectors, READ TOC and READ TRACK
// INFORMATION for its sessions, READ DISC INFORMATION for a session left open. And the
// session import of the disc in a recorder of the drive table.
#pragma once

#include <cstdint>

#include "iso/sector_source.h"
#include "platform/events.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"

namespace ortolan {

// The commands of one reading of a disc: a completion event and a page-aligned sector
// buffer, held while it lives.
class DriveSectors final : public SectorSource {
 public:
  explicit DriveSectors(const DriveEntry& drive);
  ~DriveSectors() override;
  DriveSectors(const DriveSectors&) = delete;
  DriveSectors& operator=(const DriveSectors&) = delete;

  bool usable() const { return buffer_ != nullptr && event_ != platform::NO_EVENT; }
  // Why it is not usable: 4, or 131 when no event could be had for lack of handles.
  int32_t refused() const;

  // Sends TEST UNIT READY, then READ TOC: a drive in use or a write-protected disc answers
  // the latter with its reason.
  int32_t access() override;
  bool last_session_left_open() override;
  bool last_session(DiscSession* session) override;
  bool session(uint32_t number, DiscSession* session) override;
  bool read(uint32_t lba, uint32_t count, uint8_t* into) override;

 private:
  bool send(const ScsiCommand& command, uint32_t length);
  // The end of the session whose first track is `first_track`, from READ TRACK
  // INFORMATION of its tracks: the end of the last recorded one.
  uint32_t session_end(uint8_t first_track);

  const DriveEntry& drive_;
  uint8_t* buffer_;
  platform::EventHandle event_;
  int32_t refused_;
  int32_t failure_ = 0;  // the packed sense of the last command that failed
};

// import_session (iso/session_import.h) of the disc in recorder `drive`, an index of the
// drive table. Its statuses, and: 1 no such recorder (nothing is sent); 4 no memory for the
// commands; 131 no handle for an event.
int32_t import_session(int32_t drive);

}  // namespace ortolan
