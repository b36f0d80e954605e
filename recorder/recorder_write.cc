// Three threads take part: this one (the engine: it prepares the drive, polls and
// finishes), the producer filling the ring, and the writer emptying it in 16-sector
// WRITE(10)s. Producer and writer meet only in the ring. What the writer reports
// (engine_status, last_sense, its block address) is read here only after it was joined.
#include "recorder/recorder_write.h"

#include <atomic>
#include <cstring>

#include "base/progress.h"
#include "base/status.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "recorder/drive_table.h"
#include "recorder/recording_rate.h"
#include "recorder/scsi_command.h"
#include "recorder/transfer_ring.h"
#include "recorder/write_engine.h"

namespace ortolan {

namespace {

constexpr uint32_t SECTOR = 2048;
// Kilobytes per second of single CD speed, as SET CD SPEED counts them.
constexpr uint32_t KBPS_PER_SPEED = 176;
constexpr uint16_t HIGHEST_SPEED = 0xFFFF;
// How often the progress is drawn while the ring is pre-filled, and while writing.
constexpr int32_t PREFILL_ROUND_MS = 200;
constexpr int32_t PREFILL_SLICE_MS = 10;
constexpr int32_t POLL_ROUND_MS = 500;

// Set when the user cancels: the writer stops re-sending a WRITE the drive keeps answering
// "long write in progress", which would otherwise keep the cancel from ever ending.
std::atomic<bool> cancelled{false};

// Sectors the recorder has acknowledged WRITEs for in this write; the writer counts them,
// the engine reads them for the progress while the writer runs.
std::atomic<uint32_t> sectors_acknowledged{0};

struct ProducerRun {
  ImageProducer producer;
  WriteJob job;
  int32_t result = STATUS_OK;
};

void producer_body(void* argument) {
  auto* run = static_cast<ProducerRun*>(argument);
  run->result = run->producer(run->job);
  // The producer signals its end itself; this covers one that does not, so the engine's
  // waits always end.
  signal_producer_finished();
}

struct WriterRun {
  DriveEntry drive;
  WriteJob job;  // its start_lba is the address of the next WRITE
};

// Sends one WRITE(10) of `bytes` bytes at job.start_lba; re-sent at once while the drive
// answers "long write in progress", until it is answered otherwise or the user cancels.
uint8_t send_write(WriterRun& run, uint8_t* staging, uint32_t bytes,
                   platform::EventHandle event, AspiExecuteScsi* request) {
  ScsiCommand write = WRITE_10;
  patch_big_endian(write, 2, 4, run.job.start_lba);
  patch_big_endian(write, 7, 2, bytes / SECTOR);
  while (true) {
    const uint8_t status = send_and_wait(run.drive, write, staging, bytes, event, request);
    if (status == ASPI_STATUS_DONE || pack_sense(*request) != LONG_WRITE_IN_PROGRESS) {
      return status;
    }
    last_sense = 0;
    if (cancelled.load()) return status;
  }
}

void writer_body(void* argument) {
  auto& run = *static_cast<WriterRun*>(argument);
  platform::set_current_thread_priority(run.job.write_priority);
  auto* staging = static_cast<uint8_t*>(platform::page_alloc(WRITE_CHUNK));
  const platform::EventHandle event = platform::event_create(false, false);
  if (staging == nullptr || event == platform::NO_EVENT) {
    engine_status = staging == nullptr ? STATUS_NO_MEMORY : refused_resource_status();
  } else {
    AspiExecuteScsi request;
    // Whole chunks while the stream lasts, then the partial rest (none when the image is
    // a multiple of 16 sectors). The last WRITE is examined like the others: blocks
    // missing at the end of the track must not end in a closed session.
    uint32_t collected = WRITE_CHUNK;
    while (collected == WRITE_CHUNK) {
      collected = take_chunk(staging);
      // A cancelled producer may have left part of a sector in the ring: only whole
      // sectors are written.
      collected -= collected % SECTOR;
      if (collected == 0) break;
      if (send_write(run, staging, collected, event, &request) != ASPI_STATUS_DONE) {
        // Cancelled while the drive was busy: the user's cancel is the outcome.
        if (!cancelled.load() || pack_sense(request) != LONG_WRITE_IN_PROGRESS) {
          last_sense = pack_sense(request);
          engine_status = STATUS_WRITE_FAILED;
        }
        break;
      }
      run.job.start_lba += collected / SECTOR;
      sectors_acknowledged += collected / SECTOR;
    }
  }
  platform::page_free(staging, WRITE_CHUNK);
  platform::event_close(event);
  platform::event_set(ring.writer_finished);
}

bool is_set(platform::EventHandle event) {
  return platform::event_wait(event, 0) == platform::WAIT_SIGNALLED;
}

// The engine's own commands to the recorder: one request block and one completion event.
struct Recorder {
  const DriveEntry& drive;
  platform::EventHandle event;
  AspiExecuteScsi request;

  bool send(const ScsiCommand& command, void* data = nullptr, uint32_t length = 0) {
    return send_and_wait(drive, command, data, length, event, &request) == ASPI_STATUS_DONE;
  }
  // Sends `command`; a failure sets the write's status and sense. False then.
  bool send_examined(const ScsiCommand& command, void* data = nullptr, uint32_t length = 0) {
    if (send(command, data, length)) return true;
    last_sense = pack_sense(request);
    engine_status = STATUS_WRITE_FAILED;
    return false;
  }
};

ScsiCommand at_block(ScsiCommand command, uint32_t lba) {
  patch_big_endian(command, 2, 4, lba);
  return command;
}

ScsiCommand close_track(uint16_t track_number) {
  ScsiCommand command = CLOSE_TRACK;
  patch_big_endian(command, 4, 2, track_number);
  return command;
}

uint32_t big_endian32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

void report_buffers(uint32_t drive_length, uint32_t drive_blank) {
  report_event({EVENT_BUFFERS, nullptr, drive_length, drive_blank, ring.size, ring_free_space()});
}

// What the recorder has recorded: the sectors its WRITEs were acknowledged for, less what
// its buffer still holds. A WRITE is acknowledged once its data is in that buffer, so the
// acknowledged sectors alone run ahead of the disc by the buffer's size (seconds at a low
// speed).
struct RecordedFollow {
  RecordingRate rate;
  uint32_t recorded = 0;      // sectors, never more than the recorder had recorded
  uint32_t drive_length = 0;  // the recorder's buffer at the last look: its size
  uint32_t drive_blank = 0;   // and its free space, in bytes
  uint32_t drive_fill = 0;    // bytes it held

  // Asks the recorder for its buffer (READ BUFFER CAPACITY). False when it did not answer;
  // the figures stay as they were.
  bool look(Recorder& recorder, uint8_t* reply) {
    // Counted before asking: a WRITE acknowledged after the reply would be counted without
    // its data in the reply's fill, which would put the figure ahead of the disc.
    const uint32_t acknowledged = sectors_acknowledged.load();
    if (!recorder.send(READ_BUFFER_CAPACITY, reply, BUFFER_CAPACITY_LENGTH)) return false;
    drive_length = big_endian32(reply + 4);
    drive_blank = big_endian32(reply + 8);
    drive_fill = drive_blank >= drive_length ? 0 : drive_length - drive_blank;
    const uint32_t held = drive_fill / SECTOR + (drive_fill % SECTOR != 0 ? 1 : 0);
    // A WRITE taken in between the count and the reply makes a look come out low; the
    // figure never goes back for it.
    if (acknowledged > held && acknowledged - held > recorded) recorded = acknowledged - held;
    // A buffer found empty may have run out any time since the last look, the drive idle
    // since: that look says nothing of its speed.
    if (drive_fill > 0 || drive_length == 0) rate.sample(platform::monotonic_ms(), recorded);
    return true;
  }

  // Sectors sent but not yet recorded: the recorder's buffer and, when the writer still
  // empties it, the ring.
  uint32_t buffered(bool ring_counts) const {
    const uint32_t ring_bytes = ring_counts ? ring.size - ring_free_space() : 0;
    return (drive_fill + SECTOR - 1) / SECTOR + ring_bytes / SECTOR;
  }

  void report_recorded(bool ring_counts, bool draining) const {
    report_event({EVENT_RECORDED, nullptr, recorded, rate.sectors_per_minute(),
                  buffered(ring_counts), draining ? 1u : 0u});
  }
  // The progress box of a write that goes on.
  void report_progress(bool draining) const {
    report_recorded(true, draining);
    report_buffers(drive_length, drive_blank);
  }
  // The box of a cancelled write, while what was sent is still recorded.
  void report_cancelling(bool ring_counts) const {
    report_recorded(ring_counts, false);
    report_event({EVENT_CANCELLING, nullptr, 0, 0, 0, 0});
  }
};

// After the last WRITE the recorder still records what its buffer holds: followed with a
// look every round until the buffer is empty, or stops emptying (a drive that waits for
// SYNCHRONIZE CACHE before it records the rest), so that the progress reaches the end.
void follow_drive_buffer(Recorder& recorder, uint8_t* reply, RecordedFollow& follow,
                         bool cancelling) {
  uint32_t previous = UINT32_MAX;
  while (follow.look(recorder, reply)) {
    if (cancelling) {
      follow.report_cancelling(false);
    } else {
      follow.report_progress(true);
    }
    if (follow.drive_fill == 0 || follow.drive_fill >= previous) return;
    previous = follow.drive_fill;
    platform::sleep_ms(POLL_ROUND_MS);
  }
}

// The threads of one write and the waits on them.
struct Streaming {
  ProducerRun producer_run;
  WriterRun writer_run;
  platform::Thread* producer = nullptr;
  platform::Thread* writer = nullptr;

  // Waits until every thread that was started has ended, and joins it.
  void join() {
    if (producer != nullptr) platform::event_wait(ring.producer_finished, platform::WAIT_FOREVER);
    if (writer != nullptr) platform::event_wait(ring.writer_finished, platform::WAIT_FOREVER);
    platform::thread_join(producer);
    platform::thread_join(writer);
    producer = writer = nullptr;
  }
};

// The user cancelled while the writer runs: it writes what the ring still holds and the
// producer stops; the box says how much is still to be recorded, and how long that takes,
// until both have ended and the recorder's buffer is empty.
void cancel_streaming(Recorder& recorder, uint8_t* reply, Streaming& streaming,
                      RecordedFollow& follow) {
  cancelled = true;
  platform::event_set(ring.stop_event);
  follow.report_cancelling(true);
  const platform::EventHandle both[] = {ring.producer_finished, ring.writer_finished};
  while (true) {
    const int waited = platform::event_wait_many(both, 2, true, POLL_ROUND_MS);
    if (waited == platform::WAIT_SIGNALLED || waited == platform::WAIT_FAILED) break;
    if (follow.look(recorder, reply)) follow.report_cancelling(true);
  }
  streaming.join();
  follow_drive_buffer(recorder, reply, follow, true);
  engine_status = STATUS_CANCELLED;
}

// Steps from the ring's set-up to the end of both threads. Returns false when the write
// ended early (status set); true when both threads ended and the recording can be
// finished.
bool stream_image(const WriteJob& job, ImageProducer producer_fn, Recorder& recorder,
                  uint8_t* reply, Streaming& streaming) {
  report_event({EVENT_SECTOR, nullptr, 1, 0, 0, 0});
  report_event({EVENT_RECORDED, nullptr, 0, 0, 0, 0});
  RecordedFollow follow;
  streaming.producer_run = ProducerRun{producer_fn, job};
  streaming.producer = platform::thread_start(producer_body, &streaming.producer_run);
  if (streaming.producer == nullptr) {
    engine_status = STATUS_NO_MEMORY;
    return false;
  }
  // Pre-fill: the ring is filled (or the whole image made) before the first WRITE, so the
  // recorder never waits for the producer at the start.
  while (is_set(ring.space_available) && !is_set(ring.producer_finished)) {
    if (esc_pressed()) {
      cancelled = true;
      platform::event_set(ring.stop_event);
      // No WRITE was sent: nothing is left to record.
      follow.report_cancelling(false);
      streaming.join();
      engine_status = STATUS_CANCELLED;
      return false;
    }
    report_buffers(1, 1);
    // The ring filling up has no event of its own: look in short slices, so the writer
    // starts as soon as it is full rather than at the end of the round.
    for (int32_t waited = 0; waited < PREFILL_ROUND_MS && is_set(ring.space_available);
         waited += PREFILL_SLICE_MS) {
      if (platform::event_wait(ring.producer_finished, PREFILL_SLICE_MS) ==
          platform::WAIT_SIGNALLED) {
        break;
      }
    }
  }
  streaming.writer_run = WriterRun{recorder.drive, job};
  streaming.writer = platform::thread_start(writer_body, &streaming.writer_run);
  if (streaming.writer == nullptr) {
    platform::event_set(ring.stop_event);
    streaming.join();
    engine_status = STATUS_NO_MEMORY;
    return false;
  }
  const platform::EventHandle both[] = {ring.producer_finished, ring.writer_finished};
  bool stop_set = false;
  while (true) {
    // Until one side has ended, either ending wakes the engine, so that the other is told
    // at once instead of at the next round (the writer's last, partial chunk waits for it).
    platform::event_wait_many(both, 2, stop_set, POLL_ROUND_MS);
    if (is_set(ring.producer_finished) && is_set(ring.writer_finished)) break;
    // One side has ended: the other winds up (the writer drains the ring first).
    if (!stop_set && (is_set(ring.producer_finished) || is_set(ring.writer_finished))) {
      platform::event_set(ring.stop_event);
      stop_set = true;
      continue;
    }
    const bool polled = follow.look(recorder, reply);
    if (esc_pressed()) {
      cancel_streaming(recorder, reply, streaming, follow);
      return false;
    }
    if (polled) follow.report_progress(false);
  }
  streaming.join();
  if (engine_status != STATUS_OK) return false;  // the writer failed
  const int32_t produced = streaming.producer_run.result;
  if (produced != STATUS_OK) {
    // The producer stopped on its own (a source file that cannot be opened): the image on
    // the disc is incomplete, and its session must not be closed.
    last_sense = 0;
    engine_status = produced;
    return false;
  }
  follow_drive_buffer(recorder, reply, follow, false);
  return true;
}

}  // namespace

int32_t burn_image(const WriteJob& job, ImageProducer producer) {
  engine_status = STATUS_OK;
  cancelled = false;
  sectors_acknowledged = 0;
  if (job.drive_index < 0 || job.drive_index >= drive_table.drive_count) {
    return engine_status = STATUS_NO_NAME;
  }
  platform::set_process_priority_class(job.priority_class);
  // The recorder's device, held with no sharing until the clean-up, so that other programs
  // cannot open the drive while it writes. Nothing is sent through it. Where it cannot be
  // opened (a system without that device name, a drive numbered otherwise, or another
  // program that holds it) the recording goes on without the hold: the SCSI layer reaches
  // the drive all the same.
  platform::DeviceHold* device = platform::device_hold(platform::cd_device_name(job.drive_index));
  // The parameter list and the buffer reply go to the SCSI layer: whole pages.
  auto* data = static_cast<uint8_t*>(platform::page_alloc(WRITE_PARAMS_LENGTH));
  Recorder recorder{drive_table.entries[job.drive_index], platform::event_create(true, false), {}};
  if (data == nullptr || recorder.event == platform::NO_EVENT) {
    const int32_t refused = data == nullptr ? STATUS_NO_MEMORY : refused_resource_status();
    platform::page_free(data, WRITE_PARAMS_LENGTH);
    platform::event_close(recorder.event);
    platform::device_release(device);
    return engine_status = refused;
  }

  Streaming streaming;
  streaming.writer_run.job = job;  // the address after the last block written, so far none
  bool finished = false;
  recorder.send(PREVENT_REMOVAL);
  recorder.send(TEST_UNIT_READY);
  ScsiCommand speed = SET_CD_SPEED;
  patch_big_endian(speed, 4, 2,
                   job.max_speed ? HIGHEST_SPEED
                                 : static_cast<uint16_t>(job.speed * KBPS_PER_SPEED));
  build_write_params_page({job.test_mode != 0, job.buf_underrun_free != 0, job.finalize_cd != 0,
                           job.mode2 != 0},
                          data);
  if (recorder.send_examined(speed) &&
      recorder.send_examined(MODE_SELECT_10, data, WRITE_PARAMS_LENGTH)) {
    if (!ring_setup(ring_size_for(job.buf_size))) {
      engine_status = refused_resource_status();
    } else {
      finished = stream_image(job, producer, recorder, data, streaming);
      ring_teardown();
    }
  }
  const uint32_t end_lba = streaming.writer_run.job.start_lba;
  if (finished) {
    // The drive acknowledges a WRITE once the data is in its cache: only the cache's flush
    // confirms that the data is on the disc, so its failure fails the write.
    // A simulated track is neither closed nor its session.
    if (recorder.send_examined(at_block(SYNCHRONIZE_CACHE, end_lba)) && !job.test_mode) {
      report_event({EVENT_CLOSING_TRACK, nullptr, 0, 0, 0, 0});
      if (recorder.send_examined(close_track(job.track_number))) {
        report_event({EVENT_CLOSING_SESSION, nullptr, 0, 0, 0, 0});
        recorder.send_examined(CLOSE_SESSION);
      }
    }
    if (engine_status == STATUS_OK) engine_status = streaming.producer_run.result;
  }
  // The data is written (or the write has ended): the clean-up commands, which can keep
  // the drive busy for minutes, run at normal priorities.
  platform::set_process_priority_class(platform::PRIORITY_CLASS_NORMAL);
  platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
  // After a failure the clean-up flushes and closes what was written; what the drive
  // answers then cannot change the outcome.
  if (engine_status != STATUS_OK) {
    recorder.send(at_block(SYNCHRONIZE_CACHE, end_lba));
    recorder.send(close_track(job.track_number));
  }
  recorder.send(ALLOW_REMOVAL);
  if (job.auto_eject) recorder.send(START_STOP_UNIT);
  platform::device_release(device);
  platform::event_close(recorder.event);
  platform::page_free(data, WRITE_PARAMS_LENGTH);
  return engine_status;
}

}  // namespace ortolan
