#include "aspi/virtual_recorder.h"

#include <vector>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "api/scsi_bytes.h"
#include "aspi/diagnostics.h"
#include "aspi/mmc_commands.h"
#include "aspi/mmc_replies.h"
#include "platform/diagnostic_output.h"
#include "platform/files.h"

namespace aspi {
namespace {

constexpr uint8_t kDeviceTypeCdDvd = 0x05;
constexpr uint8_t kCloseTrack = 1;
constexpr uint8_t kCloseSession = 2;

// Hands as much of `reply` to the caller as the request's buffer (the allocation length)
// takes.
void copy_reply(const ScsiRequest& request, const std::vector<uint8_t>& reply) {
  const size_t size = std::min(reply.size(), request.data_length);
  if (size > 0) std::memcpy(request.data, reply.data(), size);
}

void sleep_ns(int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

// For the log: the drive buffer's fill when the WRITE this thread is carrying out arrived
// while the drive was recording. Kept per thread, since a WRITE waiting for room lets go
// of the drive and another thread's command may run meanwhile.
thread_local std::optional<uint32_t> write_arrival_fill;

}  // namespace

VirtualRecorder::VirtualRecorder(const VirtualDriveConfig& config, DriveBuffer::Clock clock)
    : config_(config), faults_(config.faults), buffer_(config.buffer_bytes, config.speed, std::move(clock)) {
  std::lock_guard<std::mutex> guard(mutex_);
  load_disc();
  if (!config_.log_path.empty()) {
    log_ = platform::append_file_open(config_.log_path.c_str());
    if (log_ == nullptr) {
      report("cannot open command log " + config_.log_path + ": " + platform::system_reason(errno));
    }
  }
}

VirtualRecorder::~VirtualRecorder() {
  // What the drive still caches is recorded before it goes; a forked child that ends
  // leaves the disc to the process that serves it.
  if (disc_ && files_ && files_->owned_by_this_process()) commit(*disc_);
  if (log_ != nullptr) std::fclose(log_);
}

void VirtualRecorder::log_command(const ScsiRequest& request, const ScsiOutcome& outcome) {
  if (log_ == nullptr) return;
  std::string line;
  char hex[8];
  for (size_t i = 0; i < request.cdb_length; ++i) {
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", request.cdb[i]);
    line += hex;
  }
  const auto sense_byte = [&](size_t at) { return at < outcome.sense.size() ? outcome.sense[at] : 0; };
  char tail[96];
  std::snprintf(tail, sizeof tail, " data=%zu status=%02X sense=%X/%02X/%02X\n", request.data_length,
                outcome.aspi_status, sense_byte(2) & 0x0F, sense_byte(12), sense_byte(13));
  line += tail;
  if (request.cdb[0] == opcode::kWrite10 && write_arrival_fill) {
    line.insert(line.size() - 1, " buffer=" + std::to_string(*write_arrival_fill));
  }
  // How far the disc is recorded when the host asks how full the buffer is: what a
  // progress display may claim at that moment.
  if (request.cdb[0] == opcode::kReadBufferCapacity) {
    if (const auto recorded = recorded_end()) {
      line.insert(line.size() - 1, " recorded=" + std::to_string(*recorded));
    }
  }
  // The parameter list of MODE SELECT(10) is what decides how the disc is written.
  if (request.cdb[0] == opcode::kModeSelect10 && request.direction == Direction::kOut) {
    line.insert(line.size() - 1, " out=");
    for (size_t i = 0; i < request.data_length; ++i) {
      std::snprintf(hex, sizeof hex, "%02X", request.data[i]);
      line.insert(line.size() - 1, hex);
    }
  }
  std::fputs(line.c_str(), log_);
  std::fflush(log_);
}

void VirtualRecorder::report_once(const std::string& problem) {
  if (problem == last_problem_) return;
  last_problem_ = problem;
  report(problem);
}

void VirtualRecorder::load_disc() {
  if (disc_damaged_) return;
  const bool never_written = !files_ && DiscFiles::missing(config_.path);
  if (disc_ && (files_ || never_written)) return;
  if (never_written) {
    disc_ = DiscState(config_.capacity.value_or(kDefaultCapacity));  // blank, and no file made
    saved_ = disc_;
    return;
  }
  if (!files_) {
    disc_.reset();  // a disc file that appeared meanwhile holds the disc now
    std::string error;
    files_ = DiscFiles::open(config_.path, &error, &files_in_use_);
    storage_errno_ = files_ || files_in_use_ ? 0 : errno;
    if (!files_) {
      report_once(error);
      return;
    }
  }
  std::string text, error;
  bool missing = false;
  if (!files_->read_state(&text, &missing, &error)) {
    if (!missing) {
      report_once(error);
      return;
    }
    disc_ = DiscState(config_.capacity.value_or(kDefaultCapacity));  // a new, blank disc
    saved_ = disc_;  // what a missing state file stands for: no file is made until it changes
    return;
  }
  std::optional<DiscState> state = DiscState::parse(text, &error);
  uint64_t recorded_end = 0;
  if (state && !state->tracks().empty()) {
    const Track& last = state->tracks().back();
    recorded_end = (uint64_t{last.start} + last.length) * kBlockSize;
  }
  if (state && files_->size() < recorded_end) {
    error = "the blocks file is shorter than the recorded tracks";
    state.reset();
  }
  if (!state) {
    disc_damaged_ = true;
    report_once("disc " + config_.path + " is damaged (" + error +
                "); the drive reports a corrupted medium and leaves its files as they are");
    return;
  }
  if (config_.capacity && *config_.capacity != state->capacity()) {
    report_once("disc " + config_.path + " keeps its capacity of " + std::to_string(state->capacity()) +
                " blocks; capacity=" + std::to_string(*config_.capacity) + " applies to a new disc");
  }
  disc_ = state;
  saved_ = std::move(state);
}

VirtualRecorder::Result VirtualRecorder::need_disc() {
  if (faults_.no_disc()) return sense::kMediumNotPresent;
  if (tray_open_) return sense::kMediumNotPresentTrayOpen;
  load_disc();
  if (disc_damaged_) return sense::kMediumFormatCorrupted;
  // Disc files that may not be opened (a read-only file system, no permission) are a
  // write-protected medium; any other failure leaves the drive not ready.
  if (!disc_) return !files_ && storage_failure() != sense::kWriteError ? storage_failure() : sense::kNotReady;
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::create_disc_files() {
  std::string error, text;
  bool in_use = false, missing = false;
  files_ = DiscFiles::open(config_.path, &error, &in_use);
  if (!files_) {
    storage_errno_ = errno;
    report_once(error);
    return storage_failure();
  }
  if (files_->size() == 0 && !files_->read_state(&text, &missing, &error)) {
    if (missing) return std::nullopt;  // ours to make: nobody wrote the disc meanwhile
    storage_errno_ = errno;
    files_.reset();
    report_once(error);
    return storage_failure();
  }
  files_.reset();
  disc_.reset();
  saved_.reset();
  report_once("disc " + config_.path + " was made by another process meanwhile; the drive reads it anew");
  return sense::kMediumMayHaveChanged;
}

Sense VirtualRecorder::storage_failure() const {
  // The storage of the disc's files answers as a device's medium would: a full file system
  // as backing space that ran out, one that may not be written as a write-protected
  // medium, anything else as a write error.
  if (storage_errno_ == ENOSPC) return sense::kSpaceAllocationFailed;
#ifdef EDQUOT  // no disc quotas on Windows
  if (storage_errno_ == EDQUOT) return sense::kSpaceAllocationFailed;
#endif
  if (storage_errno_ == EACCES || storage_errno_ == EPERM || storage_errno_ == EROFS) {
    return sense::kWriteProtected;
  }
  return sense::kWriteError;
}

bool VirtualRecorder::commit(const DiscState& next) {
  std::string error;
  if (!files_ && next != saved_ && create_disc_files()) return false;
  if (blocks_unsynced_) {
    if (!files_->sync_blocks(&error)) {
      storage_errno_ = errno;
      report_once(error);
      return false;
    }
    blocks_unsynced_ = false;
  }
  if (next != saved_) {
    if (!files_->write_state(next.serialize(), &error)) {
      storage_errno_ = errno;
      report_once(error);
      return false;
    }
    saved_ = next;
  }
  disc_ = next;
  return true;
}

void VirtualRecorder::drain_buffer(Lock& lock) {
  while (const int64_t wait = buffer_.flush()) {
    lock.unlock();
    sleep_ns(wait);
    lock.lock();
  }
}

std::optional<uint64_t> VirtualRecorder::recorded_end() {
  if (!disc_) return std::nullopt;
  const auto next = disc_->next_writable_address();
  if (!next) return std::nullopt;
  const bool testing = write_parameters_ && write_parameters_->test_write;
  const uint64_t given = uint64_t{*next} + (testing ? test_blocks_ : 0);
  const uint64_t held = (uint64_t{buffer_.fill()} + kBlockSize - 1) / kBlockSize;
  return given > held ? given - held : 0;
}

ScsiOutcome VirtualRecorder::execute(const ScsiRequest& request) {
  Lock lock(mutex_);
  write_arrival_fill.reset();
  const ScsiOutcome outcome = carry_out(request, lock);
  buffer_.hold();  // the log is the drive's own work, not the host's delay
  log_command(request, outcome);
  buffer_.resume();
  return outcome;
}

ScsiOutcome VirtualRecorder::carry_out(const ScsiRequest& request, Lock& lock) {
  Result result;
  if (auto injected = faults_.on_command(request.cdb[0])) {
    result = injected;
  } else if (auto transfer = recorder_transfer(request.cdb); !transfer) {
    result = sense::kInvalidOperationCode;
  } else if (!transfer_matches(request, *transfer)) {
    return outcome_transfer_mismatch();
  } else {
    result = dispatch(request, lock);
  }
  // Files another process holds are a drive in use by another program, as a device opened
  // exclusively elsewhere answers: BUSY, without sense.
  if (result && *result == sense::kNotReady && files_in_use_) {
    return outcome_busy();
  }
  return result ? outcome_check_condition(*result) : outcome_good();
}

VirtualRecorder::Result VirtualRecorder::dispatch(const ScsiRequest& request, Lock& lock) {
  const uint8_t* cdb = request.cdb;
  switch (cdb[0]) {
    case opcode::kTestUnitReady: return need_disc();
    case opcode::kRequestSense: return request_sense(request);
    case opcode::kInquiry: return inquiry(request);
    case opcode::kStartStopUnit: return start_stop_unit(cdb);
    case opcode::kPreventAllowMediumRemoval: return prevent_allow(cdb);
    case opcode::kRead10: return read10(request);
    case opcode::kReadCapacity: return read_capacity(request);
    case opcode::kWrite10: return write10(request, lock);
    case opcode::kSynchronizeCache: return synchronize_cache(cdb, lock);
    case opcode::kReadTocPmaAtip: return read_toc(request);
    case opcode::kReadDiscInformation: return read_disc_information(request);
    case opcode::kReadTrackInformation: return read_track_information(request);
    case opcode::kModeSelect10: return mode_select(request);
    case opcode::kCloseTrackSession: return close_track_session(cdb, lock);
    case opcode::kReadBufferCapacity: return read_buffer_capacity(request);
    case opcode::kBlank: return blank(cdb);
    case opcode::kSetCdSpeed: return set_cd_speed(cdb);
    case opcode::kModeSense6:
    case opcode::kModeSense10: return mode_sense(request);
    case opcode::kGetConfiguration: return get_configuration(request);
    case opcode::kGetEventStatusNotification: return event_status(request);
    case opcode::kReadFormatCapacities: return read_format_capacities(request);
    case opcode::kMechanismStatus:
      copy_reply(request, mechanism_status_reply(look()));
      return std::nullopt;
    default: return sense::kInvalidOperationCode;
  }
}

VirtualRecorder::Result VirtualRecorder::inquiry(const ScsiRequest& request) {
  // Neither vital product data pages nor command support data are offered.
  if ((request.cdb[1] & 0x03) != 0 || request.cdb[2] != 0) return sense::kInvalidFieldInCdb;
  const char* product = config_.kind == VirtualKind::kCdRw ? "VIRTUAL CD-RW" : "VIRTUAL CD-R";
  copy_reply(request, inquiry_data(kDeviceTypeCdDvd, "ORTOLAN", product, "1.0"));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::request_sense(const ScsiRequest& request) {
  if (request.cdb[1] & 0x01) return sense::kInvalidFieldInCdb;  // descriptor format
  // A refused command's sense went back with it; what is left to tell is whether the
  // drive is ready.
  const Sense current = need_disc().value_or(sense::kNoSense);
  const auto bytes = fixed_sense(current);
  copy_reply(request, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::start_stop_unit(const uint8_t* cdb) {
  if (cdb[4] >> 4) return sense::kInvalidFieldInCdb;  // power conditions are not supported
  const bool load_eject = (cdb[4] & 0x02) != 0;
  const bool start = (cdb[4] & 0x01) != 0;
  if (!load_eject) return start ? need_disc() : std::nullopt;
  if (start) {
    tray_open_ = false;
    return std::nullopt;
  }
  if (removal_prevented_) return sense::kMediumRemovalPrevented;
  // What the drive caches is recorded before the disc leaves it.
  if (disc_ && !commit(*disc_)) return storage_failure();
  tray_open_ = true;
  buffer_.reset();
  test_blocks_ = 0;
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::prevent_allow(const uint8_t* cdb) {
  const uint8_t prevent = cdb[4] & 0x03;
  if (prevent > 1) return sense::kInvalidFieldInCdb;  // persistent prevention: changers only
  removal_prevented_ = prevent == 1;
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::read10(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;
  const uint32_t lba = scsi::get_be32(request.cdb + 2);
  const uint32_t count = scsi::get_be16(request.cdb + 7);
  if (count == 0) return std::nullopt;
  if (!disc_->recorded(lba, count)) return sense::kLbaOutOfRange;
  std::string error;
  if (!files_->read_blocks(lba, request.data, request.data_length, &error)) {
    report_once(error);
    return sense::kUnrecoveredReadError;
  }
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::read_capacity(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;
  // Relative addressing and an address without the partial medium indicator are refused;
  // the indicator itself is obsolete and changes nothing.
  if ((request.cdb[1] & 0x01) != 0 || scsi::get_be32(request.cdb + 2) != 0) return sense::kInvalidFieldInCdb;
  copy_reply(request, capacity_data(*disc_));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::check_write(uint32_t lba, uint32_t count) {
  if (auto refusal = need_disc()) return refusal;
  if (!write_parameters_) return sense::kCommandSequenceError;
  if (write_parameters_->audio()) return sense::kIllegalModeForThisTrack;
  if (disc_->closed()) return sense::kInvalidAddressForWrite;
  const auto next = disc_->next_writable_address();
  if (!next) return sense::kLbaOutOfRange;  // no room left
  if (disc_->track_numbers_exhausted()) return sense::kNoMoreTrackReservations;
  const uint64_t expected = uint64_t{*next} + (write_parameters_->test_write ? test_blocks_ : 0);
  if (lba != expected) return sense::kInvalidAddressForWrite;
  if (expected + count > disc_->capacity()) return sense::kLbaOutOfRange;
  // Every track of a session has the session's data mode (CD-ROM or CD-ROM XA).
  for (const Track& track : disc_->tracks()) {
    if (track.session == disc_->closed_sessions() + 1 && track.mode != write_parameters_->data_mode()) {
      return sense::kIllegalModeForThisTrack;
    }
  }
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::write10(const ScsiRequest& request, Lock& lock) {
  const uint32_t lba = scsi::get_be32(request.cdb + 2);
  const uint32_t count = scsi::get_be16(request.cdb + 7);
  if (auto busy = faults_.on_write_received(lba, count)) return busy;
  if (auto refusal = check_write(lba, count)) return refusal;
  if (count == 0) return std::nullopt;
  if (auto injected = faults_.on_write_recording(lba, count)) return injected;
  write_arrival_fill = buffer_.fill_while_recording();
  // Into the drive buffer, waiting (without the lock) while it is full.
  while (true) {
    const auto admission = buffer_.admit(static_cast<uint32_t>(request.data_length),
                                         write_parameters_->buffer_underrun_free);
    if (admission.accepted) break;
    if (admission.underrun) return sense::kLossOfStreaming;
    lock.unlock();
    sleep_ns(admission.wait_ns);
    lock.lock();
    if (auto refusal = check_write(lba, count)) return refusal;  // the drive may have changed meanwhile
  }
  if (write_parameters_->test_write) {
    test_blocks_ += count;
    return std::nullopt;
  }
  // Acknowledged from the cache: the blocks are synced and the state saved at the next
  // commit.
  if (!files_) {
    if (auto refusal = create_disc_files()) return refusal;
  }
  std::string error;
  // A drive that lies (corrupt=): the blocks named are stored with a byte changed.
  const uint8_t* data = request.data;
  std::vector<uint8_t> changed;
  for (const uint32_t block : config_.corrupt_blocks) {
    if (block < lba || block - lba >= count || request.data_length < size_t{count} * 2048) continue;
    if (changed.empty()) changed.assign(request.data, request.data + request.data_length);
    changed[size_t{block - lba} * 2048 + 1000] ^= 0xFF;
    data = changed.data();
  }
  buffer_.hold();  // the file stands in for the laser: a stall of it is not the host's
  const bool written = files_->write_blocks(lba, data, request.data_length, &error);
  buffer_.resume();
  if (!written) {
    storage_errno_ = errno;
    report_once(error);
    return storage_failure();
  }
  blocks_unsynced_ = true;
  disc_->record(count, write_parameters_->data_mode());
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::synchronize_cache(const uint8_t* cdb, Lock& lock) {
  if (auto refusal = need_disc()) return refusal;
  const bool immediate = (cdb[1] & 0x02) != 0;
  if (immediate) {
    buffer_.flush();  // recording goes on after the command has ended
  } else {
    drain_buffer(lock);
  }
  return commit(*disc_) ? std::nullopt : Result(storage_failure());
}

VirtualRecorder::Result VirtualRecorder::read_toc(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;
  const uint8_t* cdb = request.cdb;
  const bool msf = (cdb[1] & 0x02) != 0;
  uint8_t format = cdb[2] & 0x0F;
  if (format == 0) format = cdb[9] >> 6;  // where older programs put it
  if (format == 4) {
    copy_reply(request, atip_reply(look()));
    return std::nullopt;
  }
  if (format == 2) {
    const auto toc = full_toc_reply(*disc_);
    if (!toc) return sense::kInvalidFieldInCdb;
    copy_reply(request, *toc);
    return std::nullopt;
  }
  Reply reply = table_of_contents(*disc_, format, msf, cdb[6]);
  if (auto* refusal = std::get_if<Sense>(&reply)) return *refusal;
  copy_reply(request, std::get<std::vector<uint8_t>>(reply));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::read_disc_information(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;
  if (request.cdb[1] & 0x07) return sense::kInvalidFieldInCdb;  // only standard disc information
  copy_reply(request, disc_information(*disc_, config_.kind == VirtualKind::kCdRw));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::read_track_information(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;
  Reply reply = track_information(*disc_, request.cdb[1] & 0x03, scsi::get_be32(request.cdb + 2));
  if (auto* refusal = std::get_if<Sense>(&reply)) return *refusal;
  copy_reply(request, std::get<std::vector<uint8_t>>(reply));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::mode_select(const ScsiRequest& request) {
  if (auto refusal = need_disc()) return refusal;  // the page is checked against the disc
  const bool page_format = (request.cdb[1] & 0x10) != 0;
  const bool save_pages = (request.cdb[1] & 0x01) != 0;
  if (!page_format || save_pages) return sense::kInvalidFieldInCdb;
  const ModeSelectResult result = parse_mode_select_list(request.data, request.data_length);
  if (result.refusal) return result.refusal;
  if (result.write_parameters) {
    if (!write_parameters_ || write_parameters_->test_write != result.write_parameters->test_write) {
      test_blocks_ = 0;
    }
    write_parameters_ = result.write_parameters;
  }
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::close_track_session(const uint8_t* cdb, Lock& lock) {
  if (auto refusal = need_disc()) return refusal;
  const uint8_t function = cdb[2] & 0x07;
  if (function != kCloseTrack && function != kCloseSession) return sense::kInvalidFieldInCdb;
  drain_buffer(lock);  // what is still in the buffer is recorded first
  if (write_parameters_ && write_parameters_->test_write) {
    test_blocks_ = 0;  // a simulated track leaves nothing to close
    return std::nullopt;
  }
  DiscState next = *disc_;
  CloseResult closed;
  if (function == kCloseTrack) {
    closed = next.close_track(scsi::get_be16(cdb + 4));
  } else {
    // Without write parameters the drive's power-up default applies: no next session.
    closed = next.close_session(write_parameters_ && write_parameters_->next_session_allowed());
  }
  switch (closed) {
    case CloseResult::kClosed: return commit(next) ? std::nullopt : Result(storage_failure());
    case CloseResult::kNotIncompleteTrack:
      return function == kCloseTrack ? sense::kInvalidFieldInCdb : sense::kCommandSequenceError;
    case CloseResult::kEmptyTrack:
    case CloseResult::kEmptySession: return sense::kCommandSequenceError;
  }
  return sense::kInternalTargetFailure;
}

VirtualRecorder::Result VirtualRecorder::read_buffer_capacity(const ScsiRequest& request) {
  const bool in_blocks = (request.cdb[1] & 0x01) != 0;
  const uint32_t fill = buffer_.fill();
  copy_reply(request, buffer_capacity(buffer_.capacity(), buffer_.capacity() - fill, in_blocks));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::blank(const uint8_t* cdb) {
  if (auto refusal = need_disc()) return refusal;
  if (config_.kind != VirtualKind::kCdRw) return sense::kCannotFormatIncompatibleMedium;
  const uint8_t type = cdb[1] & 0x07;
  constexpr uint8_t kBlankDisc = 0, kBlankMinimal = 1;
  if (type != kBlankDisc && type != kBlankMinimal) return sense::kInvalidFieldInCdb;
  buffer_.reset();
  test_blocks_ = 0;
  DiscState next = *disc_;
  next.blank();
  // What the cache held is erased with the rest: it need not reach the storage first.
  const bool unsynced = std::exchange(blocks_unsynced_, false);
  if (!commit(next)) {
    blocks_unsynced_ = unsynced;
    return storage_failure();
  }
  // A minimal blank only forgets where the sessions were; a full one erases the blocks.
  std::string error;
  if (type == kBlankDisc && files_ && !files_->discard_blocks(&error)) {
    storage_errno_ = errno;
    report_once(error);
    return storage_failure();
  }
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::set_cd_speed(const uint8_t* cdb) {
  if ((cdb[1] & 0x03) > 1) return sense::kInvalidFieldInCdb;  // rotational control: CLV or CAV
  buffer_.select_speed(scsi::get_be16(cdb + 4));
  return std::nullopt;
}

DriveLook VirtualRecorder::look() {
  const bool present = !need_disc().has_value();
  DriveLook look{};
  look.erasable = config_.kind == VirtualKind::kCdRw;
  look.disc_present = present;
  look.tray_open = tray_open_;
  look.locked = removal_prevented_;
  look.capacity = present ? disc_->capacity() : config_.capacity.value_or(kDefaultCapacity);
  return look;
}

VirtualRecorder::Result VirtualRecorder::mode_sense(const ScsiRequest& request) {
  const uint8_t page = request.cdb[2] & 0x3F;
  const uint8_t page_control = request.cdb[2] >> 6;
  if (page_control == 3) return sense::kSavingParametersNotSupported;
  WritePage write_page;
  if (write_parameters_) {
    const WriteParameters& p = *write_parameters_;
    write_page.byte2 = static_cast<uint8_t>((p.buffer_underrun_free ? 0x40 : 0) | (p.test_write ? 0x10 : 0) |
                                            p.write_type);
    write_page.byte3 = static_cast<uint8_t>(p.multisession << 6 | p.track_mode);
    write_page.data_block_type = p.data_block_type;
    write_page.session_format = p.session_format;
  }
  auto reply =
      mode_sense_reply(look(), write_page, page, request.cdb[0] == opcode::kModeSense10, page_control == 1);
  if (!reply) return sense::kInvalidFieldInCdb;
  copy_reply(request, *reply);
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::get_configuration(const ScsiRequest& request) {
  const uint8_t rt = request.cdb[1] & 0x03;
  if (rt == 3) return sense::kInvalidFieldInCdb;
  copy_reply(request, configuration_reply(look(), rt, scsi::get_be16(request.cdb + 2)));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::event_status(const ScsiRequest& request) {
  if ((request.cdb[1] & 0x01) == 0) return sense::kInvalidFieldInCdb;  // polled only
  DriveLook seen = look();
  std::optional<std::pair<uint32_t, bool>> now;
  if (seen.disc_present) now = std::make_pair(disc_->closed_sessions(), disc_->closed());
  seen.media_changed = now && now != told_disc_;
  if (request.cdb[4] & 0x10) told_disc_ = now;
  copy_reply(request, event_status_reply(seen, request.cdb[4]));
  return std::nullopt;
}

VirtualRecorder::Result VirtualRecorder::read_format_capacities(const ScsiRequest& request) {
  copy_reply(request, format_capacities_reply(look()));
  return std::nullopt;
}

}  // namespace aspi
