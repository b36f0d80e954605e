// The SCSI commands the plug-in sends to recorders: constant templates with their lengths
// and data directions, the common send-and-wait sequence, and how a failure's sense data
// becomes one number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/aspi.h"
#include "platform/events.h"
#include "recorder/drive_table.h"

namespace ortolan {

// A command: its bytes and the request flags that give its data direction (event
// notification included).
struct ScsiCommand {
  uint8_t cdb[ASPI_CDB_SIZE];
  uint8_t cdb_length;
  uint8_t flags;
};

// Request flags: data from the device, data to the device (also used for some commands
// without data), no data.
constexpr uint8_t FLAGS_IN = ASPI_FLAG_DATA_IN | ASPI_FLAG_EVENT_NOTIFY;    // 0x48
constexpr uint8_t FLAGS_OUT = ASPI_FLAG_DATA_OUT | ASPI_FLAG_EVENT_NOTIFY;  // 0x50
constexpr uint8_t FLAGS_NONE = ASPI_FLAG_EVENT_NOTIFY;                      // 0x40

constexpr ScsiCommand TEST_UNIT_READY = {{0x00, 0, 0, 0, 0, 0}, 6, FLAGS_OUT};
constexpr ScsiCommand INQUIRY = {{0x12, 0, 0, 0, 0x24, 0}, 6, FLAGS_IN};
constexpr ScsiCommand READ_DISC_INFORMATION = {{0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0}, 10, FLAGS_IN};
// Address type 1, track 0xFF: the incomplete track.
constexpr ScsiCommand READ_TRACK_INFORMATION = {{0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0x1C, 0}, 10,
                                                FLAGS_IN};
constexpr ScsiCommand BLANK_MINIMAL = {{0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12, FLAGS_NONE};
constexpr ScsiCommand BLANK_FULL = {{0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12, FLAGS_NONE};
// PF = 1, parameter list of 60 bytes.
constexpr ScsiCommand MODE_SELECT_10 = {{0x55, 0x10, 0, 0, 0, 0, 0, 0, 0x3C, 0}, 10, FLAGS_OUT};
// Patched: bytes 2-5 block address, bytes 7-8 transfer length in blocks.
constexpr ScsiCommand WRITE_10 = {{0x2A, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 10, FLAGS_OUT};
// Patched: bytes 2-5 block address.
constexpr ScsiCommand SYNCHRONIZE_CACHE = {{0x35, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 10, FLAGS_NONE};
// Patched: bytes 4-5 track number.
constexpr ScsiCommand CLOSE_TRACK = {{0x5B, 0, 0x01, 0, 0, 0xFF, 0, 0, 0, 0}, 10, FLAGS_NONE};
constexpr ScsiCommand CLOSE_SESSION = {{0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 10, FLAGS_NONE};
constexpr ScsiCommand READ_BUFFER_CAPACITY = {{0x5C, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}, 10, FLAGS_IN};
// Patched: bytes 2-5 block address.
constexpr ScsiCommand READ_10 = {{0x28, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 10, FLAGS_IN};
// Format 1: multi-session information.
constexpr ScsiCommand READ_TOC_SESSIONS = {{0x43, 0, 0x01, 0, 0, 0, 0, 0, 0x0C, 0}, 10, FLAGS_IN};
// Read and write speed 0xFFFF (the drive's highest); patched: bytes 4-5 write speed, kB/s.
constexpr ScsiCommand SET_CD_SPEED = {{0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 12,
                                      FLAGS_OUT};
// Immediate, eject; a 6-byte command sent as 12 bytes.
constexpr ScsiCommand START_STOP_UNIT = {{0x1B, 0x01, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, 12,
                                         FLAGS_OUT};
constexpr ScsiCommand PREVENT_REMOVAL = {{0x1E, 0, 0, 0, 0x01, 0}, 6, FLAGS_OUT};
constexpr ScsiCommand ALLOW_REMOVAL = {{0x1E, 0, 0, 0, 0x00, 0}, 6, FLAGS_NONE};

// READ DISC INFORMATION, byte 2: the disc can be erased (a CD-RW).
constexpr uint8_t DISC_ERASABLE = 0x10;

constexpr size_t INQUIRY_LENGTH = 36;
constexpr size_t DISC_INFORMATION_LENGTH = 34;
constexpr size_t TRACK_INFORMATION_LENGTH = 28;
constexpr size_t BUFFER_CAPACITY_LENGTH = 12;
constexpr size_t TOC_SESSIONS_LENGTH = 12;
constexpr size_t WRITE_PARAMS_LENGTH = 60;

// Sense key 2 (not ready), ASC 0x04, ASCQ 0x08: a long write is still in progress.
constexpr int32_t LONG_WRITE_IN_PROGRESS = 0x020408;

// The packed sense of the last failed command a caller chose to report.
extern int32_t last_sense;

// Stores a big-endian value of `bytes` bytes at cdb[offset].
void patch_big_endian(ScsiCommand& command, int offset, int bytes, uint32_t value);

// Fills `request` for `command` to `drive` with the given data buffer (null and 0 for
// none), clears `event`, sends the request and waits for the event without a time-out.
// Returns the request's status (ASPI_STATUS_DONE for success); the sense data is in the
// request.
uint8_t send_and_wait(const DriveEntry& drive, const ScsiCommand& command, void* data,
                      uint32_t data_length, platform::EventHandle event,
                      AspiExecuteScsi* request);

// A failed request's sense: byte 2 (flags included) << 16 | ASC << 8 | ASCQ; for a drive
// that answered BUSY without sense, PACKED_DRIVE_BUSY.
int32_t pack_sense(const AspiExecuteScsi& request);

// Options of the write parameters page.
struct WriteParameters {
  bool test_mode;
  bool buffer_underrun_free;
  bool finalize;  // no further session
  bool mode2;     // Mode 2 Form 1 in an XA session
};

// The 60-byte parameter list of MODE SELECT(10) with the write parameters page for a
// track-at-once write.
void build_write_params_page(const WriteParameters& options, uint8_t page[WRITE_PARAMS_LENGTH]);

}  // namespace ortolan
