// The write engine's recorder path against a virtual recorder, judged by the commands the
// drive logged and by what ended up on its disc: the command sequence for sets of options,
// and the faults of every step with the status, the sense, the clean-up the disc received
// and both threads ended.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/status.h"
#include "platform/events.h"
#include "platform/threads.h"
#include "recorder/drive_table.h"
#include "recorder/tests/burn_fixture.h"
#include "recorder/transfer_ring.h"
#include "recorder/write_engine.h"

namespace ortolan {
namespace {

constexpr uint32_t SECTOR = 2048;

// What the scripted producer does.
struct Script {
  uint32_t sectors = 40;
  bool wait_for_stop = false;  // holds back its data until the engine stops it
  int32_t fail_after = -1;     // returns 10 on its own after this many sectors
  std::atomic<bool> returned{false};
  std::atomic<int32_t> result{0};
  std::atomic<uint32_t> put{0};  // sectors the ring took whole
};
Script script;

std::string sector_bytes(uint32_t sector) {
  std::string bytes(SECTOR, '\0');
  for (uint32_t i = 0; i < SECTOR; ++i) bytes[i] = static_cast<char>(sector * 7 + i / 3);
  return bytes;
}

std::string image_of(uint32_t sectors) {
  std::string image;
  for (uint32_t s = 0; s < sectors; ++s) image += sector_bytes(s);
  return image;
}

int32_t scripted_producer(WriteJob /*job*/) {
  int32_t status = STATUS_OK;
  if (script.wait_for_stop) platform::event_wait(ring.stop_event, 10000);
  for (uint32_t s = 0; s < script.sectors; ++s) {
    if (static_cast<int32_t>(s) == script.fail_after) {
      status = STATUS_WRITE_FAILED;
      break;
    }
    const std::string bytes = sector_bytes(s);
    if (ring_put(bytes.data(), bytes.size()) != 0) {
      status = STATUS_WRITE_FAILED;
      break;
    }
    ++script.put;
  }
  script.result = status;
  script.returned = true;
  signal_producer_finished();
  return status;
}

class RecorderWriteTest : public BurnFixture {
 protected:
  void SetUp() override {
    BurnFixture::SetUp();
    script.sectors = 40;
    script.wait_for_stop = false;
    script.fail_after = -1;
    script.returned = false;
    script.put = 0;
  }

  static WriteJob recorder_job() {
    WriteJob job;
    job.image_path = nullptr;
    job.drive_index = 0;
    job.start_lba = 0;
    job.track_number = 1;
    job.speed = 4;
    job.max_speed = 0;
    job.buf_size = 0;  // the smallest ring
    return job;
  }

  int32_t burn(const WriteJob& job, bool producer_starts = true) {
    const int32_t status = run_write_job(job, scripted_producer);
    // Both threads ended and the ring is gone, whatever the outcome.
    EXPECT_EQ(script.returned.load(), producer_starts);
    EXPECT_EQ(ring.buffer, nullptr);
    EXPECT_EQ(ring.stop_event, platform::NO_EVENT);
    return status;
  }

  // The disc's blocks from 0, as many bytes as `length`.
  std::string disc_bytes(size_t length) const {
    return test_support::read_file(disc()).value_or("").substr(0, length);
  }

  // Commands from the first after MODE SELECT.
  std::vector<std::string> after_mode_select() const {
    const std::vector<std::string> all = cdbs();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].rfind("55", 0) == 0) return {all.begin() + i + 1, all.end()};
    }
    return all;
  }

  // Disc status bits of READ DISC INFORMATION: 0 blank, 1 appendable, 2 complete.
  int disc_status() {
    const platform::EventHandle event = platform::event_create(true, false);
    uint8_t info[DISC_INFORMATION_LENGTH] = {};
    AspiExecuteScsi request;
    send_and_wait(drive_table.entries[0], READ_DISC_INFORMATION, info, sizeof info, event, &request);
    platform::event_close(event);
    return info[2] & 0x03;
  }
};

const std::string PREVENT = "1E 00 00 00 01 00";
const std::string ALLOW = "1E 00 00 00 00 00";
const std::string UNIT_READY = "00 00 00 00 00 00";
const std::string MODE_SELECT = "55 10 00 00 00 00 00 00 3C 00";
const std::string CLOSE_SESSION_CDB = "5B 00 02 00 00 00 00 00 00 00";
const std::string EJECT = "1B 01 00 00 02 00 00 00 00 00 00 00";

TEST_F(RecorderWriteTest, CommandSequenceForEachSetOfOptions) {
  const struct {
    const char* name;
    uint32_t sectors;
    bool max_speed, test_mode, underrun_free, finalize, mode2, eject;
    std::string speed;
    std::string page_bytes;  // write parameters page bytes 2, 3, 4 and 8, in hex
    int disc_status;
  } cases[] = {
      {"defaults", 40, false, false, true, false, true, true, speed_cdb(0x02C0), "41C40A20", 1},
      {"whole chunks, highest speed, closed, Mode 1", 32, true, false, false, true, false, false,
       speed_cdb(0xFFFF), "01040800", 2},
      {"test write", 20, false, true, true, false, true, true, speed_cdb(0x02C0), "51C40A20", 0},
      {"one sector", 1, true, false, true, false, false, true, speed_cdb(0xFFFF), "41C40800", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(disc().c_str());
    std::remove((disc() + ".state").c_str());
    clear_log();
    start();
    script.sectors = c.sectors;
    script.returned = false;
    WriteJob job = recorder_job();
    job.max_speed = c.max_speed;
    job.test_mode = c.test_mode;
    job.buf_underrun_free = c.underrun_free;
    job.finalize_cd = c.finalize;
    job.mode2 = c.mode2;
    job.auto_eject = c.eject;
    ASSERT_EQ(burn(job), 0);

    std::vector<std::string> expected = {PREVENT, UNIT_READY, c.speed, MODE_SELECT};
    for (uint32_t lba = 0; lba < c.sectors; lba += 16) {
      expected.push_back(write_cdb(lba, static_cast<uint16_t>(std::min(16u, c.sectors - lba))));
    }
    expected.push_back(sync_cdb(c.sectors));
    if (!c.test_mode) {
      expected.push_back(close_track_cdb(1));
      expected.push_back(CLOSE_SESSION_CDB);
    }
    expected.push_back(ALLOW);
    if (c.eject) expected.push_back(EJECT);
    EXPECT_EQ(cdbs(), expected);
    for (const LoggedCommand& command : commands(true)) EXPECT_TRUE(command.ok()) << command.cdb;

    const std::vector<LoggedCommand> logged = commands();
    const std::string& page = logged[3].parameters;
    ASSERT_EQ(page.size(), 120u);
    EXPECT_EQ(page.substr(16, 4), "0532");
    EXPECT_EQ(page.substr(20, 6) + page.substr(32, 2), c.page_bytes);

    // The progress was reset, and the closing boxes announced (not for a test write).
    const std::vector<EngineEvent> seen = events();
    // A new session begins after an eject: the tray is loaded again to look at the disc.
    start();
    EXPECT_EQ(disc_status(), c.disc_status);
    if (!c.test_mode) {
      EXPECT_TRUE(disc_bytes(c.sectors * SECTOR) == image_of(c.sectors));
    }
    ASSERT_FALSE(seen.empty());
    bool reset = false, closing_track = false, closing_session = false;
    for (const EngineEvent& event : seen) {
      reset |= event.type == EVENT_SECTOR && event.text == nullptr && event.value1 == 1 &&
               event.value2 == 0;
      closing_track |= event.type == EVENT_CLOSING_TRACK;
      closing_session |= event.type == EVENT_CLOSING_SESSION;
    }
    EXPECT_TRUE(reset);
    EXPECT_EQ(closing_track, !c.test_mode);
    EXPECT_EQ(closing_session, !c.test_mode);
  }
}

TEST_F(RecorderWriteTest, AppendsAtTheNextWritableAddressOfAnOpenDisc) {
  start();
  ASSERT_EQ(burn(recorder_job()), 0);
  start();
  // The second session begins after the first one's lead-out and gap.
  const platform::EventHandle event = platform::event_create(true, false);
  uint8_t info[TRACK_INFORMATION_LENGTH] = {};
  AspiExecuteScsi request;
  ASSERT_EQ(send_and_wait(drive_table.entries[0], READ_TRACK_INFORMATION, info, sizeof info,
                          event, &request),
            ASPI_STATUS_DONE);
  platform::event_close(event);
  const uint32_t next = uint32_t{info[12]} << 24 | info[13] << 16 | info[14] << 8 | info[15];
  // Lead-out of a first session (6750), the next lead-in (4500) and the pregap (150).
  ASSERT_EQ(next, 40u + 6750 + 4500 + 150);
  EXPECT_EQ(info[2], 2);  // the second track
  EXPECT_EQ(info[7] & 0x01, 1);  // its next writable address is valid
  clear_log();
  WriteJob job = recorder_job();
  job.start_lba = next;
  job.track_number = info[2];
  script.returned = false;
  ASSERT_EQ(burn(job), 0);
  const std::vector<std::string> tail = after_mode_select();
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(tail[0], write_cdb(next, 16));
  EXPECT_EQ(tail[3], sync_cdb(next + 40));
  EXPECT_EQ(tail[4], close_track_cdb(info[2]));
}

// Each failure with the status and sense it ends in, and the commands the disc received
// after MODE SELECT (or after the command that failed, when that came earlier).
TEST_F(RecorderWriteTest, FaultsEndWithTheirStatusAndTheCleanUp) {
  const struct {
    const char* name;
    const char* fail;
    int32_t status;
    int32_t sense;
    std::vector<std::string> tail;  // commands after MODE SELECT; all of them when refused
                                    // before the ring is set up
  } cases[] = {
      {"first WRITE fails", ",fail=write@0", 10, 0x030C00,
       {write_cdb(0, 16), sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}},
      {"a middle WRITE fails", ",fail=write@20", 10, 0x030C00,
       {write_cdb(0, 16), write_cdb(16, 16), sync_cdb(16), close_track_cdb(1), ALLOW, EJECT}},
      {"the last, partial WRITE fails", ",fail=write@35", 10, 0x030C00,
       {write_cdb(0, 16), write_cdb(16, 16), write_cdb(32, 8), sync_cdb(32), close_track_cdb(1),
        ALLOW, EJECT}},
      {"long write in progress three times", ",fail=lwip@16:3", 0, 0,
       {write_cdb(0, 16), write_cdb(16, 16), write_cdb(16, 16), write_cdb(16, 16), write_cdb(16, 16),
        write_cdb(32, 8), sync_cdb(40), close_track_cdb(1), CLOSE_SESSION_CDB, ALLOW, EJECT}},
      // The drive took the data into its cache but could not record it: the session is
      // not closed, and the clean-up's flush is not examined.
      {"SYNCHRONIZE CACHE reports a write error", ",fail=op:35#1=3/0C/00", 10, 0x030C00,
       {write_cdb(0, 16), write_cdb(16, 16), write_cdb(32, 8), sync_cdb(40), sync_cdb(40),
        close_track_cdb(1), ALLOW, EJECT}},
      {"CLOSE TRACK refused", ",fail=op:5B#1", 10, 0x044400,
       {write_cdb(0, 16), write_cdb(16, 16), write_cdb(32, 8), sync_cdb(40), close_track_cdb(1),
        sync_cdb(40), close_track_cdb(1), ALLOW, EJECT}},
      {"CLOSE SESSION refused", ",fail=op:5B#2", 10, 0x044400,
       {write_cdb(0, 16), write_cdb(16, 16), write_cdb(32, 8), sync_cdb(40), close_track_cdb(1),
        CLOSE_SESSION_CDB, sync_cdb(40), close_track_cdb(1), ALLOW, EJECT}},
      {"SET CD SPEED refused", ",fail=op:BB#1", 10, 0x044400,
       {PREVENT, UNIT_READY, speed_cdb(0x02C0), sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}},
      {"MODE SELECT refused", ",fail=op:55#1", 10, 0x044400,
       {PREVENT, UNIT_READY, speed_cdb(0x02C0), MODE_SELECT, sync_cdb(0), close_track_cdb(1), ALLOW,
        EJECT}},
      {"no disc", ",fail=nodisc", 10, 0x023A00,
       {PREVENT, UNIT_READY, speed_cdb(0x02C0), MODE_SELECT, sync_cdb(0), close_track_cdb(1), ALLOW,
        EJECT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(disc().c_str());
    std::remove((disc() + ".state").c_str());
    clear_log();
    start(c.fail);
    script.returned = false;
    last_sense = 0;
    const bool before_ring = c.tail[0] == PREVENT;
    EXPECT_EQ(burn(recorder_job(), !before_ring), c.status);
    EXPECT_EQ(last_sense, c.sense) << std::hex << last_sense;
    EXPECT_EQ(before_ring ? cdbs() : after_mode_select(), c.tail);
    if (c.status == 0) {
      start();
      EXPECT_TRUE(disc_bytes(40 * SECTOR) == image_of(40));
    }
  }
}

// The priorities in force when a command reached the SCSI layer: the process class and the
// nice value of the thread that sent it. READ BUFFER CAPACITY polls are left out.
struct CommandPriority {
  std::string cdb;
  int priority_class;
  int nice;
};
std::mutex priorities_lock;
std::vector<CommandPriority> priorities;
SendAspiCommandFn forward_command = nullptr;

int own_nice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

uint32_t send_noting_priorities(void* request) {
  const auto* scsi = static_cast<const AspiExecuteScsi*>(request);
  if (scsi->command == ASPI_CMD_EXECUTE_SCSI && scsi->cdb[0] != 0x5C) {
    std::string cdb;
    char byte[4];
    for (int i = 0; i < scsi->cdb_length; ++i) {
      std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", scsi->cdb[i]);
      cdb += byte;
    }
    const CommandPriority seen{cdb, platform::process_priority_class(), own_nice()};
    std::lock_guard<std::mutex> guard(priorities_lock);
    priorities.push_back(seen);
  }
  return forward_command(request);
}

// The recording and its finishing run at the job's raised class; the clean-up, which can
// keep the drive busy for minutes, at the normal class, from a host's thread that is back
// at normal priority even when it came in raised. Where the test may not raise priorities,
// only the class is judged.
TEST_F(RecorderWriteTest, CleanUpCommandsRunAtNormalPriorities) {
  const struct {
    const char* name;
    const char* fail;
    bool producer_starts;
    std::vector<std::string> clean_up;  // the last commands
  } cases[] = {
      {"finished", "", true, {ALLOW, EJECT}},
      {"a middle WRITE fails", ",fail=write@20", true,
       {sync_cdb(16), close_track_cdb(1), ALLOW, EJECT}},
      {"MODE SELECT refused", ",fail=op:55#1", false,
       {sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}},
  };
  platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
  platform::set_process_priority_class(platform::PRIORITY_CLASS_NORMAL);
  const int normal_nice = own_nice();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(disc().c_str());
    std::remove((disc() + ".state").c_str());
    start(c.fail);
    script.returned = false;
    {
      std::lock_guard<std::mutex> guard(priorities_lock);
      priorities.clear();
    }
    forward_command = plugin_state.aspi_send_command;
    plugin_state.aspi_send_command = &send_noting_priorities;
    platform::set_current_thread_priority(platform::THREAD_PRIORITY_HIGHEST);
    WriteJob job = recorder_job();
    job.priority_class = platform::PRIORITY_CLASS_HIGH;
    job.write_priority = platform::THREAD_PRIORITY_HIGHEST;
    burn(job, c.producer_starts);
    plugin_state.aspi_send_command = forward_command;
    std::vector<CommandPriority> seen;
    {
      std::lock_guard<std::mutex> guard(priorities_lock);
      seen = priorities;
    }

    ASSERT_GT(seen.size(), c.clean_up.size());
    const size_t clean_up = seen.size() - c.clean_up.size();
    size_t writes = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE(seen[i].cdb);
      if (i < clean_up) {
        writes += seen[i].cdb.rfind("2A", 0) == 0;
        EXPECT_EQ(seen[i].priority_class, platform::PRIORITY_CLASS_HIGH);
      } else {
        EXPECT_EQ(seen[i].cdb, c.clean_up[i - clean_up]);
        EXPECT_EQ(seen[i].priority_class, platform::PRIORITY_CLASS_NORMAL);
        EXPECT_EQ(seen[i].nice, normal_nice);
      }
    }
    EXPECT_EQ(writes > 0, c.producer_starts);
  }
  platform::set_current_thread_priority(platform::THREAD_PRIORITY_NORMAL);
}

TEST_F(RecorderWriteTest, RingMemoryRefusedEndsBeforeAnyThread) {
  start();
  platform::fault_arm(platform::FAULT_PAGE_ALLOC, 1);  // the engine's page, then the ring's
  EXPECT_EQ(run_write_job(recorder_job(), scripted_producer), 4);
  EXPECT_FALSE(script.returned.load());  // the producer never started
  EXPECT_EQ(after_mode_select(),
            (std::vector<std::string>{sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}));
}

TEST_F(RecorderWriteTest, ProducerFailingOnItsOwnLeavesTheSessionOpen) {
  start();
  script.fail_after = 20;  // e.g. a source file deleted while it was streamed
  last_sense = 0x123;
  EXPECT_EQ(burn(recorder_job()), 10);
  EXPECT_EQ(last_sense, 0);
  // What the producer made is written; the track is closed in the clean-up, the session not.
  EXPECT_EQ(after_mode_select(),
            (std::vector<std::string>{write_cdb(0, 16), write_cdb(16, 4), sync_cdb(20),
                                      close_track_cdb(1), ALLOW, EJECT}));
}

TEST_F(RecorderWriteTest, EscDuringThePreFillSendsNoWrite) {
  start();
  script.wait_for_stop = true;  // the ring stays empty until the engine stops
  on_buffers = [](const EngineEvent& event) {
    if (event.value1 == 1) press_esc();  // a pre-fill round
  };
  EXPECT_EQ(burn(recorder_job()), 18);
  EXPECT_EQ(script.result.load(), 10);  // its put was refused
  EXPECT_EQ(after_mode_select(),
            (std::vector<std::string>{sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}));
}

TEST_F(RecorderWriteTest, EscWhileStreamingDrainsTheRingThenCleansUp) {
  start(",speed=40,buffer=65536");
  script.sectors = 3000;  // about a second at this speed
  std::atomic<bool> pressed{false};
  on_buffers = [&](const EngineEvent& event) {
    if (event.value1 != 1 && !pressed.exchange(true)) press_esc();  // a streaming round
  };
  EXPECT_EQ(burn(recorder_job()), 18);
  EXPECT_TRUE(pressed.load());
  // Consecutive WRITEs from block 0 and the clean-up after the last of them.
  const std::vector<std::string> tail = after_mode_select();
  uint32_t lba = 0;
  size_t i = 0;
  for (; i < tail.size() && tail[i].rfind("2A", 0) == 0; ++i) {
    const uint16_t blocks = static_cast<uint16_t>(std::stoi(tail[i].substr(21, 2) + tail[i].substr(24, 2), nullptr, 16));
    EXPECT_EQ(tail[i], write_cdb(lba, blocks));
    lba += blocks;
  }
  EXPECT_GT(lba, 0u);
  EXPECT_LT(lba, script.sectors);
  EXPECT_EQ(lba, script.put.load());  // everything the ring took was written
  EXPECT_EQ(std::vector<std::string>(tail.begin() + static_cast<long>(i), tail.end()),
            (std::vector<std::string>{sync_cdb(lba), close_track_cdb(1), ALLOW, EJECT}));
  start();
  EXPECT_TRUE(disc_bytes(size_t{lba} * SECTOR) == image_of(lba));
}

// The address up to which the drive had recorded at its latest READ BUFFER CAPACITY, as
// its log says ("recorded=LBA"); no value before the first.
std::optional<uint32_t> drive_recorded(const std::string& log) {
  const std::string text = test_support::read_file(log).value_or("");
  const size_t line = text.rfind("\n5C ", text.size() >= 2 ? text.size() - 2 : 0);
  if (line == std::string::npos) return std::nullopt;
  const size_t at = text.find(" recorded=", line);
  if (at == std::string::npos) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(text.substr(at + 10)));
}

// The progress counts what the recorder has recorded, which is less than what it was
// sent by what its buffer holds: never more than the drive says it recorded when asked,
// and the whole image only once the buffer is empty, before the track is closed.
TEST_F(RecorderWriteTest, ProgressCountsWhatTheRecorderRecorded) {
  start(",speed=8,buffer=1048576");  // 512 sectors in the drive's buffer
  script.sectors = 2400;
  std::vector<EngineEvent> recorded;  // EVENT_RECORDED, each checked against the drive
  bool closing_seen = false;
  on_event = [&](const EngineEvent& event) {
    if (event.type == EVENT_CLOSING_TRACK) closing_seen = true;
    if (event.type != EVENT_RECORDED || closing_seen) return;
    recorded.push_back(event);
    const std::optional<uint32_t> drive = drive_recorded(log());
    EXPECT_LE(event.value1, drive.value_or(0)) << "after " << recorded.size() << " reports";
  };
  EXPECT_EQ(burn(recorder_job()), 0);
  ASSERT_TRUE(closing_seen);
  ASSERT_GE(recorded.size(), 3u);
  // The buffers held data the disc did not have yet, and the rate became known.
  bool ahead = false, rate_known = false;
  for (const EngineEvent& event : recorded) {
    ahead |= event.value3 > 0 && event.value1 < script.sectors;
    rate_known |= event.value2 > 0;
  }
  EXPECT_TRUE(ahead);
  EXPECT_TRUE(rate_known);
  // The last report before the closing: everything recorded, the buffer emptied.
  EXPECT_EQ(recorded.back().value1, script.sectors);
  EXPECT_EQ(recorded.back().value3, 0u);
  EXPECT_EQ(recorded.back().value4, 1u);
}

// Esc while streaming: the cancelling box comes at once, with what the buffers still hold,
// and counts down to nothing before the clean-up closes the track.
TEST_F(RecorderWriteTest, CancellingSaysAtOnceWhatIsStillToRecord) {
  start(",speed=8,buffer=1048576");
  script.sectors = 4000;
  std::atomic<bool> pressed{false};
  on_buffers = [&](const EngineEvent& event) {
    if (event.value1 != 1 && !pressed.exchange(true)) press_esc();  // a streaming round
  };
  std::vector<EngineEvent> seen;
  std::vector<bool> synced_before;  // per event: the clean-up had begun
  on_event = [&](const EngineEvent& event) {
    seen.push_back(event);
    synced_before.push_back(test_support::read_file(log()).value_or("").find("\n35 ") !=
                            std::string::npos);
  };
  EXPECT_EQ(burn(recorder_job()), 18);
  size_t first = seen.size();
  size_t last = seen.size();
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].type != EVENT_CANCELLING) continue;
    if (first == seen.size()) first = i;
    last = i;
  }
  ASSERT_LT(first, seen.size()) << "no cancelling box";
  ASSERT_GT(first, 0u);
  // Reported before the writer had emptied the ring: data was still buffered.
  EXPECT_EQ(seen[first - 1].type, EVENT_RECORDED);
  EXPECT_GT(seen[first - 1].value3, 0u);
  EXPECT_FALSE(synced_before[first]);
  // The last one, before the clean-up: nothing left.
  EXPECT_EQ(seen[last - 1].type, EVENT_RECORDED);
  EXPECT_EQ(seen[last - 1].value3, 0u);
  EXPECT_FALSE(synced_before[last]);
  for (size_t i = first; i < seen.size(); ++i) {
    EXPECT_NE(seen[i].type, EVENT_BUFFERS) << "a progress box after the cancel";
  }
}

// A drive that answers "long write in progress" for ever: Esc still ends the write.
TEST_F(RecorderWriteTest, EscEndsAWriteTheDriveNeverAccepts) {
  start(",fail=lwip:4000000000");
  std::atomic<bool> pressed{false};
  on_buffers = [&](const EngineEvent& event) {
    if (event.value1 != 1 && !pressed.exchange(true)) press_esc();
  };
  EXPECT_EQ(burn(recorder_job()), 18);
  const std::vector<std::string> tail = after_mode_select();
  ASSERT_GE(tail.size(), 5u);
  for (size_t i = 0; i + 4 < tail.size(); ++i) EXPECT_EQ(tail[i], write_cdb(0, 16));
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{sync_cdb(0), close_track_cdb(1), ALLOW, EJECT}));
}

TEST_F(RecorderWriteTest, AJobNamingNoRecorderSendsNothing) {
  start();
  WriteJob job = recorder_job();
  job.drive_index = 1;
  EXPECT_EQ(run_write_job(job, scripted_producer), 1);
  EXPECT_TRUE(cdbs().empty());
}

}  // namespace
}  // namespace ortolan
