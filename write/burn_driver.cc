#include "write/burn_driver.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/message_format.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/progress.h"
#include "base/status.h"
#include "iso/image_layout.h"
#include "iso/image_stream.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/erase.h"
#include "recorder/job_image.h"
#include "recorder/scsi_command.h"
#include "recorder/session_left_open.h"
#include "recorder/write_engine.h"
#include "ui/warning_boxes.h"
#include "write/disc_references.h"
#include "write/outcome_boxes.h"
#include "write/session_left_open_check.h"
#include "write/verify_readback.h"

namespace ortolan {

namespace {

// Answers of READ DISC INFORMATION (byte 2) and READ TRACK INFORMATION.
constexpr uint8_t DISC_STATUS_MASK = 0x03;   // 0 blank, 1 appendable, 2 complete, 3 other
constexpr uint8_t DISC_NOT_APPENDABLE = 0x02;
constexpr uint8_t NEXT_WRITABLE_VALID = 0x01;  // byte 7

uint32_t big_endian32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The driver's own commands to the chosen recorder: one request, one event, one page for
// the replies.
struct DiscQuery {
  const DriveEntry& drive;
  platform::EventHandle event = platform::NO_EVENT;
  uint8_t* reply = nullptr;
  AspiExecuteScsi request{};

  bool send(const ScsiCommand& command, uint32_t length) {
    if (reply != nullptr) std::memset(reply, 0, platform::page_size());
    return send_and_wait(drive, command, length > 0 ? reply : nullptr, length, event, &request) ==
           ASPI_STATUS_DONE;
  }
  // The failure of the last command shown through the sense warning.
  void show_failure() {
    last_sense = pack_sense(request);
    show_write_error(last_sense);
  }
};

void replace_progress_screen() {
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = save_whole_screen();
}

// A box that tells what the write does differently from what was asked, before it goes
// on: "Ortolan" / message `message` / OK.
void show_note(int message) {
  const char* lines[] = {PLUGIN_NAME, get_msg(message), get_msg(MSG_OK)};
  show_message(0, nullptr, lines, 3, 1);
}

// Step before the disc check when force_erase is on: a rewritable disc that is not blank
// is erased minimally. A test write erases nothing: a note says what a real write would
// have erased, and *erase_pending tells the disc check that the disc stands for a blank
// one. A written write-once disc gets a note that it cannot be erased. A disc whose information
// does not come is never erased; the disc check then reports it. False when the erase
// failed (shown).
bool erase_if_rewritable(DiscQuery& query, const WriteJob& job, bool* erase_pending) {
  query.send(TEST_UNIT_READY, 0);
  if (!query.send(READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH)) return true;
  const uint8_t disc = query.reply[2];
  if ((disc & DISC_STATUS_MASK) == 0) return true;  // blank: nothing to erase
  if ((disc & DISC_ERASABLE) == 0) {
    show_note(MSG_CD_R_NOT_ERASED);
    return true;
  }
  if (job.test_mode != 0) {
    show_note(MSG_TEST_NOT_ERASED);
    *erase_pending = true;
    return true;
  }
  replace_progress_screen();
  const char* lines[] = {PLUGIN_NAME, get_msg(MSG_ERASING)};
  show_message(0, nullptr, lines, 2, 0);  // stays while the drive blanks
  const int32_t status = erase_disc(job.drive_index, false);
  if (status == STATUS_OK) return true;
  show_drive_failure(status, last_sense);
  return false;
}

// A disc-check box: the title, `body`, then `buttons` (message numbers). The answer.
int disc_check_box(const std::vector<const char*>& body, std::initializer_list<int> buttons,
                   const char* help_topic) {
  std::vector<const char*> lines = {get_msg(MSG_DISC_CHECK_TITLE)};
  lines.insert(lines.end(), body.begin(), body.end());
  for (const int button : buttons) lines.push_back(get_msg(button));
  return show_message(OUTCOME_BOX_FLAGS, help_topic, lines.data(), static_cast<int>(lines.size()),
                      static_cast<int>(buttons.size()));
}

// A disc-check box with OK (check again) and Cancel; true for OK.
bool ask_for_another_disc(const std::vector<const char*>& body, const char* help_topic) {
  return disc_check_box(body, {MSG_OK, MSG_CANCEL}, help_topic) == 0;
}

// Sessions recorded before the disc's open one (READ DISC INFORMATION of an appendable
// disc: bytes 9 and 4 count the sessions, the open one included).
uint32_t earlier_sessions(const uint8_t* disc_information) {
  const uint32_t sessions = uint32_t{disc_information[9]} << 8 | disc_information[4];
  return sessions > 0 ? sessions - 1 : 0;
}

// Asks before a session of its own goes onto a disc that holds `earlier` sessions: readers
// show the last session only, so their files would no longer be shown. True to write it.
bool confirm_new_session(uint32_t earlier) {
  const std::string holds = format_message(get_msg(MSG_DISC_HOLDS_SESSIONS), {int64_t{earlier}});
  return disc_check_box({holds.c_str()}, {MSG_NEW_SESSION_BUTTON, MSG_CANCEL},
                        "MultisessionNotes") == 0;
}

// Checks the disc until it is open and large enough for `total` sectors, offering to check
// again (another disc) when it is not, except for a layout that continues a disc: another
// disc would not hold the files it refers to, so it is refused at once. A session an
// interrupted burn left open is closed first (a test write only counts the room that takes),
// as `*left_open` then tells. A disc that holds sessions gets a session of its own only when
// the user says so. `erase_pending`: a test write stands for a forced erase it did not do,
// so the disc's sessions would be gone. True with the next writable address and the track
// number in the job; false when the user gave up or a command failed (shown).
bool check_disc(DiscQuery& query, uint32_t total, bool erase_pending, WriteJob* job,
                LeftOpenSession* left_open) {
  const bool continued = layout_refers_to_disc();
  bool new_session_confirmed = erase_pending;
  while (true) {
    query.send(TEST_UNIT_READY, 0);
    if (!query.send(READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH)) {
      query.show_failure();
      return false;
    }
    const uint8_t disc = query.reply[2];
    if ((disc & DISC_NOT_APPENDABLE) != 0) {
      if (continued) {
        disc_check_box({get_msg(MSG_CONTINUED_CLOSED)}, {MSG_OK}, "MultisessionNotes");
        return false;
      }
      std::vector<const char*> body = {get_msg(MSG_DISC_CLOSED)};
      // A closed CD-RW can still be written once erased.
      if ((disc & DISC_ERASABLE) != 0 && job->force_erase == 0) {
        body.push_back(get_msg(MSG_CLOSED_DISC_ERASABLE));
      }
      if (ask_for_another_disc(body, "MultisessionNotes")) continue;
      return false;
    }
    // A track added to that session would be found by no reader.
    uint8_t disc_information[DISC_INFORMATION_LENGTH];
    std::memcpy(disc_information, query.reply, sizeof disc_information);
    const bool session_left_open = last_session_left_open(disc_information);
    if (session_left_open && !job->test_mode) {
      // Closed once; a drive that still reports it open is not written to.
      if (*left_open == LeftOpenSession::kClosed) {
        set_status_detail("the drive still reports the last session open after closing it");
        show_outcome_box(STATUS_WRITE_FAILED, help_topic_of(STATUS_WRITE_FAILED));
        return false;
      }
      if (!close_session_before_write(*job)) return false;
      *left_open = LeftOpenSession::kClosed;
      continue;
    }
    // The session closed here holds the interrupted write that this one repeats: it is no
    // session whose files the user meant to keep.
    const uint32_t sessions_before = earlier_sessions(query.reply);
    const uint32_t earlier =
        *left_open == LeftOpenSession::kClosed && sessions_before > 0 ? sessions_before - 1
                                                                      : sessions_before;
    if (!continued && !new_session_confirmed && earlier > 0) {
      if (!confirm_new_session(earlier)) return false;
      new_session_confirmed = true;
    }
    if (!query.send(READ_TRACK_INFORMATION, TRACK_INFORMATION_LENGTH)) {
      query.show_failure();
      return false;
    }
    const uint32_t next_writable = big_endian32(query.reply + 12);
    uint32_t free_blocks = big_endian32(query.reply + 16);
    if (session_left_open) {  // a test write: the room a real one has after the close
      *left_open = LeftOpenSession::kWouldBeClosed;
      const uint32_t taken = blocks_taken_by_closing(disc_information, query.reply);
      free_blocks = free_blocks > taken ? free_blocks - taken : 0;
    }
    if (free_blocks >= total && (query.reply[7] & NEXT_WRITABLE_VALID) != 0) {
      job->start_lba = next_writable;
      job->track_number = query.reply[2];
      return true;
    }
    const std::string space = format_message(
        get_msg(MSG_DISC_SPACE_FORMAT),
        {int64_t{free_blocks} * 2, int64_t{total} * 2}, MESSAGE_LINE_MAX);
    if (continued) {
      disc_check_box({get_msg(MSG_CONTINUED_TOO_SMALL), space.c_str()}, {MSG_OK},
                     "MultisessionNotes");
      return false;
    }
    if (ask_for_another_disc({get_msg(MSG_DISC_TOO_SMALL), space.c_str()}, nullptr)) continue;
    return false;
  }
}

// The engine's outcome: the sense warning for a failed command, the status box for the
// rest, the success box after the screen is drawn back.
void show_burn_outcome(int32_t status) {
  const std::string detail = take_status_detail();
  // A command the recorder refused gets the sense warning, also when its sense is all
  // zero (the request failed before it reached the drive). A write that failed otherwise
  // (a source file that cannot be read) has its reason as the detail, which the status box
  // names.
  if (status == STATUS_WRITE_FAILED && detail.empty()) {
    show_write_error(last_sense);
    return;
  }
  if (status == STATUS_OK) {
    restore_saved_screen(progress_state.saved_screen);
    progress_state.saved_screen = nullptr;
  }
  std::vector<const char*> lines = {PLUGIN_NAME,
                                    get_msg(status == STATUS_OK ? MSG_WRITE_DONE : status)};
  if (!detail.empty()) lines.push_back(detail.c_str());
  lines.push_back(get_msg(MSG_OK));
  // A failure that is no refused command (a source file that could not be read, Esc, no
  // memory) names its status; its help topic follows from it.
  show_message(status == STATUS_OK ? 0u : unsigned{MESSAGE_WARNING},
               status == STATUS_OK ? nullptr : help_topic_of(status), lines.data(),
               static_cast<int>(lines.size()), 1);
}

// The box of a burn whose read-back found a block that differs or cannot be read.
void show_verify_failure(const VerifyOutcome& outcome) {
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = nullptr;
  const std::string detail = verify_detail(outcome);
  const char* lines[] = {PLUGIN_NAME,
                         get_msg(outcome.result == VerifyOutcome::kDiffers ? MSG_VERIFY_DIFFERS
                                                                           : MSG_VERIFY_UNREADABLE),
                         detail.c_str(), get_msg(MSG_OK)};
  show_message(MESSAGE_WARNING, "WriteErrors", lines, 4, 1);
}

}  // namespace

bool burn_to_recorder(WriteJob job, int chosen_recorder) {
  // Never address a device the drive table does not list.
  if (drive_table.drive_count <= 0 || chosen_recorder < 0 ||
      chosen_recorder >= drive_table.drive_count) {
    const int32_t reason = drive_table.drive_count <= 0 ? STATUS_NO_ASPI : STATUS_NO_NAME;
    show_outcome_box(reason, help_topic_of(reason));
    return false;
  }
  job.drive_index = chosen_recorder;
  job.image_path = nullptr;
  uint32_t total = 0;
  const int32_t laid_out = set_status(layout_image(job.image(), &total));
  if (laid_out != STATUS_OK) {
    show_warning(laid_out);
    return false;
  }
  DiscQuery query{drive_table.entries[chosen_recorder]};
  query.event = platform::event_create(true, false);
  const int32_t event_refused = refused_resource_status();
  // Replies go to the SCSI layer: whole pages.
  query.reply = static_cast<uint8_t*>(platform::page_alloc(platform::page_size()));
  int32_t status = STATUS_CANCELLED;
  LeftOpenSession left_open = LeftOpenSession::kNone;
  if (query.event == platform::NO_EVENT || query.reply == nullptr) {
    show_warning(query.event == platform::NO_EVENT ? event_refused : STATUS_NO_MEMORY);
  } else if (bool erase_pending = false;
             (!job.force_erase || erase_if_rewritable(query, job, &erase_pending)) &&
             check_disc(query, total, erase_pending, &job, &left_open)) {
    // The read-back needs the disc in the drive: the eject waits until it is done.
    const bool verify = job.verify != 0 && job.test_mode == 0;
    const bool eject = job.auto_eject != 0;
    if (verify) job.auto_eject = 0;
    job.verify = verify ? 1 : 0;  // a test write is not read back: no runs to hash
    status = run_write_job(job, produce_job_image);
    if (status == STATUS_OK && verify) {
      const VerifyOutcome outcome =
          verify_session(drive_table.entries[chosen_recorder], job.start_lba, total, streamed_ranges());
      if (eject) {
        AspiExecuteScsi request;
        send_and_wait(drive_table.entries[chosen_recorder], START_STOP_UNIT, nullptr, 0,
                      query.event, &request);
      }
      if (outcome.result == VerifyOutcome::kSound) {
        set_status_detail(get_msg(MSG_VERIFY_SOUND));
        show_burn_outcome(status);
      } else {
        show_verify_failure(outcome);
      }
    } else {
      show_burn_outcome(status);
    }
  }
  show_left_open_note(left_open);
  platform::event_close(query.event);
  platform::page_free(query.reply, platform::page_size());
  return status == STATUS_OK;
}

}  // namespace ortolan
