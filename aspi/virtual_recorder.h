// A software CD recorder holding a CD-R or CD-RW whose disc lives in files (disc_files.h).
// It answers the MMC commands a recording program sends as a real drive answers them:
// track-at-once writes at the next writable address only and only after valid write
// parameters, session gaps, closed discs refusing writes, CD-Rs refusing to blank, reads
// of unrecorded blocks failing, and ILLEGAL REQUEST for anything it does not know.
//
// The drive's own settings (write parameters, speed, medium lock, tray) start afresh when
// the drive is made, as on power-up; the disc keeps what was recorded on it. The disc
// files are opened and locked when the drive is made, or at the first command that needs
// the disc if that failed (another process held it). A disc file missing from a folder
// that exists is a blank disc: nothing is made until the first WRITE that records, which
// makes the files (and reports a changed medium if another process made them meanwhile).
// An ejected disc stays out until a
// START STOP UNIT loads it again or the layer is loaded anew.
//
// Like a real drive it acknowledges a WRITE once the data is in its cache (here: written
// to the disc's sector file, not yet synced) and commits, syncing the blocks and then
// saving the state that records them, at SYNCHRONIZE CACHE, CLOSE TRACK / SESSION, BLANK,
// eject and when the drive is destroyed (the layer unloaded, the process ending normally).
// A process that dies in between loses the writes since the last commit: the disc then
// reads as its state file says, without them.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "aspi/disc_files.h"
#include "aspi/disc_state.h"
#include "aspi/drive.h"
#include "aspi/drive_config.h"
#include "aspi/drive_features.h"
#include "aspi/fault_plan.h"
#include "aspi/speed_emulation.h"
#include "aspi/write_parameters.h"

namespace aspi {

class VirtualRecorder : public Drive {
 public:
  // REQUIRES: config.kind is kCdR or kCdRw.
  explicit VirtualRecorder(const VirtualDriveConfig& config, DriveBuffer::Clock clock = DriveBuffer::steady_clock);
  ~VirtualRecorder() override;

  ScsiOutcome execute(const ScsiRequest& request) override;

 private:
  using Lock = std::unique_lock<std::mutex>;
  using Result = std::optional<Sense>;  // empty: the command completed without error

  ScsiOutcome carry_out(const ScsiRequest& request, Lock& lock);
  Result dispatch(const ScsiRequest& request, Lock& lock);
  // Appends the command and how it ended to the command log, if there is one.
  void log_command(const ScsiRequest& request, const ScsiOutcome& outcome);
  // The refusal of a command that needs the disc, or empty when the disc is there (it is
  // loaded from its files on first use).
  Result need_disc();
  // The sense for the last failure to store the disc's files (storage_errno_).
  Sense storage_failure() const;
  void load_disc();
  // Makes and locks the files of a disc that had none, at its first recorded block. The
  // refusal when they cannot be made, or when another process made them since the disc
  // was found missing (the disc is then read anew at the next command).
  Result create_disc_files();
  // Reports `problem` on standard error unless it was the last one reported.
  void report_once(const std::string& problem);
  // Makes `next` the disc's state and commits it: the blocks written since the last
  // commit are synced first, then `next` is saved when it differs from the saved state.
  // False (state unchanged, the problem reported) when either fails.
  bool commit(const DiscState& next);
  // Lets the buffer record what it holds, sleeping without the lock meanwhile.
  void drain_buffer(Lock& lock);
  // The address up to which the laser has recorded: what WRITEs gave the drive, less what
  // its buffer still holds. Empty without a disc to write.
  std::optional<uint64_t> recorded_end();

  Result inquiry(const ScsiRequest& request);
  Result request_sense(const ScsiRequest& request);
  Result start_stop_unit(const uint8_t* cdb);
  Result prevent_allow(const uint8_t* cdb);
  Result read10(const ScsiRequest& request);
  Result read_capacity(const ScsiRequest& request);
  Result write10(const ScsiRequest& request, Lock& lock);
  Result check_write(uint32_t lba, uint32_t count);
  Result synchronize_cache(const uint8_t* cdb, Lock& lock);
  Result read_toc(const ScsiRequest& request);
  Result read_disc_information(const ScsiRequest& request);
  Result read_track_information(const ScsiRequest& request);
  Result mode_select(const ScsiRequest& request);
  Result close_track_session(const uint8_t* cdb, Lock& lock);
  Result read_buffer_capacity(const ScsiRequest& request);
  Result blank(const uint8_t* cdb);
  Result set_cd_speed(const uint8_t* cdb);
  // What the drive tells about itself and its disc (drive_features.h).
  DriveLook look();
  Result mode_sense(const ScsiRequest& request);
  Result get_configuration(const ScsiRequest& request);
  Result event_status(const ScsiRequest& request);
  Result read_format_capacities(const ScsiRequest& request);

  const VirtualDriveConfig config_;
  std::mutex mutex_;
  FaultPlan faults_;
  DriveBuffer buffer_;

  // Drive settings, reset at power-up.
  std::optional<WriteParameters> write_parameters_;
  bool removal_prevented_ = false;
  bool tray_open_ = false;
  uint32_t test_blocks_ = 0;
  // What the last media event told of the disc: its closed sessions and whether it was
  // closed (a change of either, a session closed or the disc erased, is new media to the
  // host; a track being written is not); empty before the first.
  std::optional<std::pair<uint32_t, bool>> told_disc_;  // blocks a test write has pretended to record since it began

  // The disc: its files (locked) and state, once loaded.
  std::unique_ptr<DiscFiles> files_;
  std::optional<DiscState> disc_;   // as the drive reports it: its cached writes included
  std::optional<DiscState> saved_;  // as its state file has it (or a missing one stands for)
  bool blocks_unsynced_ = false;    // blocks were written since the last commit
  int storage_errno_ = 0;      // why storing the disc's files failed last (errno)
  bool files_in_use_ = false;  // another drive or process holds the disc's files: busy
  bool disc_damaged_ = false;  // its state could not be read: reported as a corrupted medium
  std::string last_problem_;
  std::FILE* log_ = nullptr;  // the command log (log=FILE), or null
};

}  // namespace aspi
