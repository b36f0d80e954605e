// The SCSI pass-through layer's interface, as this project declares it: the two request
// blocks the plug-in sends, their codes, statuses and flags, and the layer's two entry
// points. The plug-in (recorder/) binds the layer at run time; the layer (aspi/) is built
// against this header alone.
#pragma once

#include <cstdint>

extern "C" {

// Request command codes (first byte of every request block).
enum AspiCommand : uint8_t {
  ASPI_CMD_ADAPTER_INQUIRY = 0x00,
  ASPI_CMD_EXECUTE_SCSI = 0x02,
};

// Request status (second byte of every request block).
enum AspiStatus : uint8_t {
  ASPI_STATUS_PENDING = 0x00,
  ASPI_STATUS_DONE = 0x01,         // completed without error
  ASPI_STATUS_ABORTED = 0x02,
  ASPI_STATUS_ERROR = 0x04,        // completed with an error; see the sense data
  ASPI_STATUS_INVALID_COMMAND = 0x80,
  ASPI_STATUS_INVALID_ADAPTER = 0x81,
  ASPI_STATUS_NO_DEVICE = 0x82,
  ASPI_STATUS_NO_ADAPTERS = 0xE8,
};

// Request flags of an execute request.
enum AspiFlags : uint8_t {
  ASPI_FLAG_DATA_IN = 0x08,       // data moves from the device
  ASPI_FLAG_DATA_OUT = 0x10,      // data moves to the device
  ASPI_FLAG_EVENT_NOTIFY = 0x40,  // completion is signalled through completion_event
};

// Bytes of sense data the sense area holds, and what the plug-in asks for.
#define ASPI_SENSE_AREA_SIZE 16
#define ASPI_SENSE_LENGTH 14
#define ASPI_CDB_SIZE 16

// Adapter inquiry: answered before SendASPI32Command returns.
struct AspiAdapterInquiry {
  uint8_t command;         // ASPI_CMD_ADAPTER_INQUIRY
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;           // 0
  uint32_t reserved_header;  // 0
  uint8_t adapter_count;
  uint8_t host_target_id;
  char manager_id[16];
  char adapter_id[16];
  // Adapter-specific parameters; byte 3 is the number of target ids on the adapter.
  uint8_t adapter_unique[16];
  uint16_t reserved_end;   // 0
};

// Execute a SCSI command. With ASPI_FLAG_EVENT_NOTIFY the layer signals completion_event
// once the request has ended, whatever its outcome; status and sense are filled in first.
struct AspiExecuteScsi {
  uint8_t command;         // ASPI_CMD_EXECUTE_SCSI
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;           // AspiFlags
  uint32_t reserved_header;
  uint8_t target;
  uint8_t lun;
  uint16_t reserved1;
  uint32_t data_length;
  uint8_t* data;
  uint8_t sense_length;    // bytes of sense_area to fill (at most ASPI_SENSE_AREA_SIZE)
  uint8_t cdb_length;      // bytes of cdb that make the command (at most ASPI_CDB_SIZE)
  uint8_t adapter_status;
  uint8_t target_status;
  // The completion event: a platform event handle (on Linux an eventfd descriptor that the
  // layer signals by adding 1 to its counter; on Windows an event HANDLE, which the layer
  // sets with SetEvent).
  intptr_t completion_event;
  uint8_t reserved2[20];
  uint8_t cdb[ASPI_CDB_SIZE];
  uint8_t sense_area[ASPI_SENSE_AREA_SIZE];
};

// The entry points use the compiler's default calling convention (cdecl on 32-bit
// Windows, as ASPI libraries export them) on both sides: the plug-in and the layer.
// Low byte: number of host adapters; second byte: ASPI_STATUS_DONE when the layer is ready,
// ASPI_STATUS_NO_ADAPTERS when it has none, anything else when it is unusable.
typedef uint32_t (*GetAspiSupportInfoFn)(void);
// Takes a pointer to either request block (told apart by its first byte).
typedef uint32_t (*SendAspiCommandFn)(void* request);

#define ASPI_SUPPORT_INFO_NAME "GetASPI32SupportInfo"
#define ASPI_SEND_COMMAND_NAME "SendASPI32Command"

}  // extern "C"
