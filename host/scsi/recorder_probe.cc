/*
 * Loads the SCSI layer, walks its adapters and targets in order and lists the CD/DVD devices whose
 * INQUIRY succeeds. open_layer picks the library, run_request sends one command and waits for it,
 * and a lambda in the target loop wraps that into the sender handed to read_disc_status and to the
 * caller's callback. The requests share one event, so they run one at a time. A request that times
 * out sets `abandoned`, which ends both loops and makes later sends return unanswered.
 */
#include "host/scsi/recorder_probe.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "api/aspi.h"
#include "platform/events.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace host {
namespace {

// The SCSI layer's file name on this system, from the build.
#ifndef ORTOLAN_SCSI_LAYER_FILE
#define ORTOLAN_SCSI_LAYER_FILE "libwnaspi32.so"
#endif
constexpr const char* kLayerName = ORTOLAN_SCSI_LAYER_FILE;
constexpr uint8_t kInquiryLength = 36;
constexpr uint8_t kPeripheralCdDvd = 5;

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Opens the SCSI layer the way the plug-in does.
platform::Library* open_layer(const std::string& module_dir, std::string* tried) {
  bool set = false;
  std::string chosen = platform::environment("ORTOLAN_ASPI", &set);
  // An empty variable counts as unset. A path that is set is final: if it does not load, nothing
  // else is tried.
  if (set && !chosen.empty()) {
    *tried = chosen;
    return platform::library_open(chosen.c_str());
  }
  std::string beside = platform::path_join(module_dir, kLayerName);
  std::error_code failed;
  if (std::filesystem::exists(beside, failed)) {
    *tried = beside;
    // A file that exists but does not load falls through to the bare name, and *tried then names
    // that last attempt.
    if (platform::Library* layer = platform::library_open(beside.c_str())) return layer;
  }
  *tried = kLayerName;
  return platform::library_open(kLayerName);
}

// One request with the buffer it fills, kept together so that a request that never
// completes can be abandoned whole.
struct ScsiRequest {
  AspiExecuteScsi block{};
  std::vector<uint8_t> data;
};

enum class Outcome { DONE, FAILED, TIMED_OUT };

Outcome run_request(SendAspiCommandFn send, platform::EventHandle event, ScsiRequest* request,
                    int adapter, int target, const std::vector<uint8_t>& cdb, size_t data_in,
                    int timeout_ms) {
  AspiExecuteScsi& block = request->block;
  // Sized before its address goes into the block; resizing it later could move the buffer while
  // the layer writes to it.
  request->data.assign(data_in, 0);
  block.command = ASPI_CMD_EXECUTE_SCSI;
  block.adapter = static_cast<uint8_t>(adapter);
  block.target = static_cast<uint8_t>(target);
  block.flags = (data_in > 0 ? ASPI_FLAG_DATA_IN : 0) | ASPI_FLAG_EVENT_NOTIFY;
  block.data_length = static_cast<uint32_t>(data_in);
  block.data = data_in > 0 ? request->data.data() : nullptr;
  block.sense_length = ASPI_SENSE_LENGTH;
  block.cdb_length = static_cast<uint8_t>(cdb.size());
  std::memcpy(block.cdb, cdb.data(), cdb.size());
  block.completion_event = event;

  // Reset before sending; done afterwards, it could wipe out the signal of a request that has
  // already ended.
  platform::event_reset(event);
  send(&block);
  // The layer signals the event once the request has ended; a signal left over from an
  // earlier request may wake us first, so the status decides.
  while (__atomic_load_n(&block.status, __ATOMIC_ACQUIRE) == ASPI_STATUS_PENDING) {
    if (platform::event_wait(event, timeout_ms) != platform::WAIT_SIGNALLED) {
      // The request may have ended just as the wait ran out. Its result then counts, and the
      // request need not be abandoned.
      if (__atomic_load_n(&block.status, __ATOMIC_ACQUIRE) != ASPI_STATUS_PENDING) break;
      return Outcome::TIMED_OUT;
    }
    // Reset before the status is read again: a completion that came earlier shows in the status, a
    // later one signals the event anew.
    platform::event_reset(event);
  }
  return block.status == ASPI_STATUS_DONE ? Outcome::DONE : Outcome::FAILED;
}

}  // namespace

// Goes by existence alone and loads nothing, whereas open_layer moves on to the bare name when the
// file beside the module does not load.
std::string scsi_layer_path(const std::string& module_dir) {
  bool set = false;
  const std::string chosen = platform::environment("ORTOLAN_ASPI", &set);
  if (set && !chosen.empty()) return chosen;
  const std::string beside = platform::path_join(module_dir, kLayerName);
  std::error_code failed;
  return std::filesystem::exists(beside, failed) ? beside : kLayerName;
}

RecorderProbe probe_recorders(const std::string& module_dir, int timeout_ms, bool read_discs) {
  return probe_recorders_using(module_dir, nullptr, timeout_ms, read_discs);
}

RecorderProbe probe_recorders_using(const std::string& module_dir, const RecorderUse& use,
                                    int timeout_ms, bool read_discs) {
  RecorderProbe probe;
  platform::Library* layer = open_layer(module_dir, &probe.layer);
  if (layer == nullptr) {
    probe.problem = "SCSI layer " + probe.layer + " not found";
    return probe;
  }
  probe.layer_loaded = true;
  auto support = reinterpret_cast<GetAspiSupportInfoFn>(
      platform::library_symbol(layer, ASPI_SUPPORT_INFO_NAME));
  auto send = reinterpret_cast<SendAspiCommandFn>(
      platform::library_symbol(layer, ASPI_SEND_COMMAND_NAME));
  if (support == nullptr || send == nullptr) {
    probe.problem = "SCSI layer " + probe.layer + " lacks " + ASPI_SUPPORT_INFO_NAME + " or " +
                    ASPI_SEND_COMMAND_NAME;
    platform::library_close(layer);
    return probe;
  }

  const uint32_t info = support();
  // The status is in bits 8 to 15 and the adapter count in the low byte: 0x0102 means status 01
  // (done) with 2 adapters.
  const unsigned status = (info >> 8) & 0xFF;
  const int adapters = static_cast<int>(info & 0xFF);
  if (status != ASPI_STATUS_DONE) {
    // A system without adapters is no problem: the list is empty and `problem` stays empty too.
    if (status != ASPI_STATUS_NO_ADAPTERS) {
      probe.problem = "SCSI layer not ready (status " + hex(status) + ")";
    }
    platform::library_close(layer);
    return probe;
  }

  platform::EventHandle event = platform::event_create(true, false);
  if (event == platform::NO_EVENT) {
    probe.problem = "no event for the SCSI requests (out of descriptors)";
    platform::library_close(layer);
    return probe;
  }

  bool abandoned = false;
  for (int adapter = 0; adapter < adapters && !abandoned; ++adapter) {
    AspiAdapterInquiry inquiry{};
    inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
    inquiry.adapter = static_cast<uint8_t>(adapter);
    send(&inquiry);
    // The status is read as soon as send returns, with no event involved. An adapter that fails
    // its inquiry is skipped without a message.
    if (inquiry.status != ASPI_STATUS_DONE) continue;
    const int targets = inquiry.adapter_unique[3];
    for (int target = 0; target < targets && !abandoned; ++target) {
      // Sends one command to this target; a request that never completes stops the probe.
      const ScsiSender command = [&](const std::vector<uint8_t>& cdb, size_t data_in) {
        ScsiReply reply;
        if (abandoned) {
          reply.answered = false;
          return reply;
        }
        auto request = std::make_unique<ScsiRequest>();
        const Outcome outcome =
            run_request(send, event, request.get(), adapter, target, cdb, data_in, timeout_ms);
        if (outcome == Outcome::TIMED_OUT) {
          // The layer may still write into the request and signal the event later.
          [[maybe_unused]] ScsiRequest* still_owned_by_layer = request.release();
          abandoned = true;
          reply.answered = false;
          return reply;
        }
        const uint8_t* sense = request->block.sense_area;
        reply.completed = outcome == Outcome::DONE;
        reply.sense_key = sense[2] & 0x0F;
        reply.asc = sense[12];
        reply.ascq = sense[13];
        reply.data = std::move(request->data);
        return reply;
      };
      const ScsiReply answer =
          command({0x12, 0x00, 0x00, 0x00, kInquiryLength, 0x00}, kInquiryLength);
      if (!answer.answered) {
        probe.problem = "adapter " + std::to_string(adapter) + " target " +
                        std::to_string(target) + " did not answer an INQUIRY in time";
        break;
      }
      // Present even when the command failed, since the buffer is allocated at the full 36 bytes
      // before sending.
      const uint8_t peripheral = answer.data[0];
      // The low five bits are the device type, the top three the qualifier: 0x05 passes, while
      // 0x25 (type 5, qualifier 1) has no device connected and is passed over.
      if (answer.completed && (peripheral & 0x1F) == kPeripheralCdDvd && (peripheral >> 5) == 0) {
        FoundRecorder found{adapter, target,
                            std::string(reinterpret_cast<const char*>(answer.data.data() + 8), 28),
                            std::nullopt};
        if (read_discs) {
          found.disc = read_disc_status(command);
          if (abandoned) {
            probe.problem = "adapter " + std::to_string(adapter) + " target " +
                            std::to_string(target) + " stopped answering";
          }
        }
        // Called before the push, so size() is the index this recorder is about to get: 0 for the
        // first. The sender refers to locals of this loop and must not be kept after `use`
        // returns.
        if (use) use(probe.recorders.size(), command);
        probe.recorders.push_back(std::move(found));
      }
    }
  }
  // After a timeout the layer may still run code for the request and signal its event, so neither
  // may be closed.
  if (!abandoned) {
    platform::event_close(event);
    platform::library_close(layer);
  }
  return probe;
}

}  // namespace host
