// The layer's two entry points. All drives sit on one host adapter (adapter 0), as
// targets 0, 1, ... in the order ORTOLAN_DRIVES lists them; the adapter's own id is the
// number after the last target. With no drives the layer reports no adapters.
//
// Every execute request is checked before a drive sees it; a request block with a bad
// field ends with a failure status and no drive is touched. Drives carry out commands
// synchronously (waiting, at most as long as the drive's buffer takes to empty, where
// speed emulation asks for it), so a request has its final status when
// SendASPI32Command returns, and its completion event is signalled then, whatever the
// outcome.
//
// ASPI_EXPORT comes from the build: what makes the two entry points visible outside the
// library on the system at hand (a .def file names them on Windows).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/aspi.h"
#include "api/scsi_bytes.h"
#include "aspi/drive_set.h"
#include "aspi/mmc_commands.h"
#include "platform/events.h"

namespace aspi {
namespace {

class Layer {
 public:
  Layer() : drives_(make_drives()) {}
  size_t drive_count() const { return drives_.size(); }
  Drive* drive(size_t target) const { return target < drives_.size() ? drives_[target].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<Drive>> drives_;
};

// Made on first use; unloading the library destroys it, which releases the drives' files
// and devices.
Layer& layer() {
  static Layer instance;
  return instance;
}

void put_text(char* field, size_t width, const char* text) {
  const size_t length = std::min(width, std::strlen(text));
  std::memset(field, ' ', width);
  std::memcpy(field, text, length);
}

// Signals the request's completion event through the platform's events: on Windows the
// event handle the caller made, set with SetEvent; on Linux an eventfd, and never a
// descriptor that is anything else (a stray value in a request must not reach a file).
// A failed signal leaves the waiter to its own time-out; there is nothing else to do.
void signal_completion(intptr_t event) { platform::event_set(event); }

uint8_t answer_adapter_inquiry(AspiAdapterInquiry* inquiry) {
  const size_t targets = layer().drive_count();
  if (inquiry->adapter != 0 || targets == 0) return inquiry->status = ASPI_STATUS_INVALID_ADAPTER;
  inquiry->adapter_count = 1;
  inquiry->host_target_id = static_cast<uint8_t>(targets);
  put_text(inquiry->manager_id, sizeof inquiry->manager_id, "ORTOLAN ASPI");
  put_text(inquiry->adapter_id, sizeof inquiry->adapter_id, "ORTOLAN ADAPTER");
  std::memset(inquiry->adapter_unique, 0, sizeof inquiry->adapter_unique);
  inquiry->adapter_unique[3] = static_cast<uint8_t>(targets);
  return inquiry->status = ASPI_STATUS_DONE;
}

// Checks the request block; returns ASPI_STATUS_DONE when a drive may carry it out.
uint8_t check_request(const AspiExecuteScsi& request) {
  if (request.adapter != 0 || layer().drive_count() == 0) return ASPI_STATUS_INVALID_ADAPTER;
  if (request.target >= layer().drive_count() || request.lun != 0) return ASPI_STATUS_NO_DEVICE;
  const bool in = request.flags & ASPI_FLAG_DATA_IN;
  const bool out = request.flags & ASPI_FLAG_DATA_OUT;
  if (request.cdb_length == 0 || request.cdb_length > ASPI_CDB_SIZE) return ASPI_STATUS_INVALID_COMMAND;
  if (request.cdb_length < scsi::cdb_length(request.cdb[0])) return ASPI_STATUS_INVALID_COMMAND;
  if (request.sense_length > ASPI_SENSE_AREA_SIZE) return ASPI_STATUS_INVALID_COMMAND;
  if (in && out) return ASPI_STATUS_INVALID_COMMAND;
  if (request.data_length > 0 && (request.data == nullptr || (!in && !out))) return ASPI_STATUS_INVALID_COMMAND;
  return ASPI_STATUS_DONE;
}

uint8_t execute(AspiExecuteScsi* request) {
  request->adapter_status = 0;
  request->target_status = 0;
  std::memset(request->sense_area, 0, std::min<size_t>(request->sense_length, ASPI_SENSE_AREA_SIZE));
  if (const uint8_t refused = check_request(*request); refused != ASPI_STATUS_DONE) {
    return request->status = refused;
  }
  Direction direction = Direction::kNone;
  if (request->data_length > 0) {
    direction = request->flags & ASPI_FLAG_DATA_IN ? Direction::kIn : Direction::kOut;
  }
  const ScsiRequest command{request->cdb, request->cdb_length, direction, request->data, request->data_length};
  const ScsiOutcome outcome = layer().drive(request->target)->execute(command);
  request->adapter_status = outcome.adapter_status;
  request->target_status = outcome.target_status;
  const size_t sense_bytes = std::min<size_t>(outcome.sense.size(), request->sense_length);
  if (sense_bytes > 0) std::memcpy(request->sense_area, outcome.sense.data(), sense_bytes);
  return request->status = outcome.aspi_status;
}

}  // namespace
}  // namespace aspi

extern "C" ASPI_EXPORT uint32_t GetASPI32SupportInfo(void) {
  const size_t adapters = aspi::layer().drive_count() > 0 ? 1 : 0;
  const uint32_t status = adapters ? ASPI_STATUS_DONE : ASPI_STATUS_NO_ADAPTERS;
  return status << 8 | static_cast<uint32_t>(adapters);
}

extern "C" ASPI_EXPORT uint32_t SendASPI32Command(void* request) {
  if (request == nullptr) return ASPI_STATUS_INVALID_COMMAND;
  auto* header = static_cast<uint8_t*>(request);
  switch (header[0]) {
    case ASPI_CMD_ADAPTER_INQUIRY:
      return aspi::answer_adapter_inquiry(static_cast<AspiAdapterInquiry*>(request));
    case ASPI_CMD_EXECUTE_SCSI: {
      auto* execute = static_cast<AspiExecuteScsi*>(request);
      const uint8_t status = aspi::execute(execute);
      if (execute->flags & ASPI_FLAG_EVENT_NOTIFY) aspi::signal_completion(execute->completion_event);
      return status;
    }
    default:
      header[1] = ASPI_STATUS_INVALID_COMMAND;
      return ASPI_STATUS_INVALID_COMMAND;
  }
}
