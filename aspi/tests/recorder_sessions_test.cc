// Multi-session recording on the virtual recorder (the gaps a closed session leaves, the
// table of contents, track information by address) and its disc surviving the process:
// reloads, crashes, a second user, damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kCorrupted{0x3, 0x31, 0x00};
constexpr Sense kLbaOutOfRange{0x5, 0x21, 0x00};
constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};
constexpr Sense kInvalidWriteAddress{0x5, 0x21, 0x02};
constexpr Sense kSequenceError{0x5, 0x2C, 0x00};
constexpr Sense kNoMoreTracks{0x5, 0x72, 0x05};

class MultiSession : public RecorderTest {
 protected:
  // Writes `blocks` at the next writable address and closes the session.
  void write_session(uint32_t start, uint16_t blocks, bool next_session = true) {
    ASSERT_TRUE(completed(select({.next_session = next_session})));
    ASSERT_EQ(be32(track_info_of_incomplete_track().data, 12), start);
    ASSERT_TRUE(completed(write(start, blocks)));
    ASSERT_TRUE(completed(command(synchronize_cache())));
    ASSERT_TRUE(completed(command(close_track(track_info_of_incomplete_track().data[2]))));
    ASSERT_TRUE(completed(command(close_session())));
  }
};

TEST_F(MultiSession, TheFirstSessionLeaves11400BlocksAndLaterOnes6900) {
  load("cdr");
  write_session(0, 20);
  const Result info = disc_info();
  EXPECT_EQ(info.data[2], 0x01);  // last session empty, disc appendable
  EXPECT_EQ(info.data[4], 2);     // sessions, counting the empty one
  EXPECT_EQ(info.data[5], 2);
  EXPECT_EQ(info.data[6], 2);
  EXPECT_EQ(be32(info.data, 16), 0x00012014u);  // next lead-in: block 6770, 01:32:20
  const Result open = track_info_of_incomplete_track();
  EXPECT_EQ(open.data[2], 2);
  EXPECT_EQ(open.data[3], 2);
  EXPECT_EQ(be32(open.data, 12), 20u + 11400);
  EXPECT_EQ(be32(open.data, 16), 359849u - 11420);
  EXPECT_TRUE(refused_with(write(20, 1), kInvalidWriteAddress));

  write_session(11420, 10);
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 11430u + 6900);
  write_session(18330, 5);
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 18335u + 6900);
  EXPECT_EQ(disc_info().data[4], 4);
}

TEST_F(MultiSession, TheTableOfContentsListsCompleteSessionsOnly) {
  load("cdr");
  write_session(0, 20);
  write_session(11420, 10);
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(18330, 3)));  // third session, still open

  const Result sessions = command(read_toc(1), 12);
  ASSERT_TRUE(completed(sessions));
  EXPECT_EQ(sessions.data, (std::vector<uint8_t>{0, 10, 1, 2, 0, 0x14, 2, 0, 0, 0, 0x2C, 0x9C}));  // 11420
  const Result as_time = command(read_toc(1, true), 12);
  EXPECT_EQ(be32(as_time.data, 8), 0x00022214u);  // 02:34:20

  const Result toc = command(read_toc(0, false, 0, 100), 100);
  ASSERT_TRUE(completed(toc));
  EXPECT_EQ(be16(toc.data, 0), 2 + 3 * 8);
  EXPECT_EQ(toc.data[2], 1);
  EXPECT_EQ(toc.data[3], 2);
  EXPECT_EQ(toc.data[6], 1);
  EXPECT_EQ(be32(toc.data, 8), 0u);
  EXPECT_EQ(toc.data[14], 2);
  EXPECT_EQ(be32(toc.data, 16), 11420u);
  EXPECT_EQ(toc.data[22], 0xAA);
  EXPECT_EQ(be32(toc.data, 24), 11430u);  // lead-out of the last complete session

  const Result from_two = command(read_toc(0, false, 2, 100), 100);
  EXPECT_EQ(be16(from_two.data, 0), 2 + 2 * 8);
  const Result lead_out = command(read_toc(0, false, 0xAA, 100), 100);
  EXPECT_EQ(be16(lead_out.data, 0), 2 + 8);
  EXPECT_TRUE(refused_with(command(read_toc(0, false, 3, 100), 100), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(read_toc(3, false, 0, 100), 100), kInvalidFieldInCdb));  // the PMA
  auto legacy = read_toc(0);
  legacy[9] = 0x40;  // format 1 where older programs put it
  EXPECT_EQ(command(legacy, 12).data, sessions.data);
}

// READ CAPACITY names the last block of the last complete session, 0 while none is
// complete, with 2048-byte blocks.
TEST_F(MultiSession, ReadCapacityNamesTheLastBlockOfTheLastCompleteSession) {
  const auto capacity = [&] {
    const Result reply = command(read_capacity(), 8);
    EXPECT_TRUE(completed(reply));
    EXPECT_EQ(be32(reply.data, 4), 2048u);
    return be32(reply.data, 0);
  };
  load("cdr");
  EXPECT_EQ(capacity(), 0u);  // blank
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 20)));
  EXPECT_EQ(capacity(), 0u);  // first session still open
  ASSERT_TRUE(completed(command(close_track(1))));
  ASSERT_TRUE(completed(command(close_session())));
  EXPECT_EQ(capacity(), 19u);  // appendable
  write_session(11420, 10);
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(18330, 3)));
  EXPECT_EQ(capacity(), 11429u);  // the open third session does not count
  ASSERT_TRUE(completed(command(close_track(3))));
  ASSERT_TRUE(completed(select({.next_session = false})));
  ASSERT_TRUE(completed(command(close_session())));
  EXPECT_EQ(capacity(), 18332u);  // closed

  auto relative = read_capacity();
  relative[1] = 0x01;
  EXPECT_TRUE(refused_with(command(relative, 8), kInvalidFieldInCdb));
  auto addressed = read_capacity();
  addressed[5] = 0x10;
  EXPECT_TRUE(refused_with(command(addressed, 8), kInvalidFieldInCdb));
  ASSERT_TRUE(completed(command(start_stop_unit(true, false))));
  EXPECT_TRUE(refused_with(command(read_capacity(), 8), Sense{0x2, 0x3A, 0x02}));  // tray open
}

TEST_F(MultiSession, TrackInformationByBlockAndBySession) {
  load("cdr");
  write_session(0, 20);
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(11420, 3)));
  EXPECT_EQ(command(read_track_information(0, 5), 48).data[2], 1);
  EXPECT_EQ(command(read_track_information(0, 11421), 48).data[2], 2);
  EXPECT_EQ(command(read_track_information(0, 20000), 48).data[2], 2);  // the incomplete track's area
  EXPECT_TRUE(refused_with(command(read_track_information(0, 100), 48), kLbaOutOfRange));  // between sessions
  EXPECT_EQ(command(read_track_information(2, 2), 48).data[2], 2);
  EXPECT_TRUE(refused_with(command(read_track_information(2, 3), 48), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(read_track_information(1, 0), 48), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(read_track_information(1, 3), 48), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(read_track_information(3, 1), 48), kInvalidFieldInCdb));
}

TEST_F(MultiSession, ClosingWithoutMultiSessionEndsTheDiscAfterEarlierSessions) {
  load("cdrw");
  write_session(0, 20);
  write_session(11420, 10, false);
  const Result info = disc_info();
  EXPECT_EQ(info.data[2], 0x10 | 0x0C | 0x02);
  EXPECT_EQ(info.data[4], 2);
  EXPECT_EQ(info.data[5], 2);
  EXPECT_EQ(info.data[6], 2);
  EXPECT_TRUE(refused_with(write(18330, 1), kInvalidWriteAddress));
}

// A CD holds tracks 1 to 99: a write that would open track 100 is refused as a drive
// refuses a track it has no number for, and nothing on the disc wraps past 99.
TEST_F(MultiSession, AHundredthTrackIsRefused) {
  std::string state = "ortolan-disc 1\ncapacity 359849\nclosed-sessions 0\nclosed no\n";
  for (uint32_t track = 1; track <= 98; ++track) {
    state += "track " + std::to_string(track) + " session 1 start " + std::to_string((track - 1) * 160) +
             " length 10 complete yes mode 1\n";
  }
  ASSERT_TRUE(test_support::write_file(disc_ + ".state", state));
  ASSERT_TRUE(test_support::write_file(disc_, ""));
  std::filesystem::resize_file(disc_, uint64_t{98} * 160 * 2048);  // the blocks the tracks name
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(98 * 160, 2)));  // track 99
  ASSERT_TRUE(completed(command(close_track(99))));

  const Result open = track_info_of_incomplete_track();
  EXPECT_EQ(open.data[2], 100);
  const uint32_t next = be32(open.data, 12);
  EXPECT_EQ(next, 98u * 160 + 2 + 150);
  EXPECT_TRUE(refused_with(write(next, 1), kNoMoreTracks));
  EXPECT_EQ(disc_info().data[6], 100);  // the track that cannot be written, not a wrapped number
  ASSERT_TRUE(completed(command(close_session())));
  const Result toc = command(read_toc(0, false, 1, 804), 804);
  ASSERT_TRUE(completed(toc));
  EXPECT_EQ(toc.data[2], 1);
  EXPECT_EQ(toc.data[3], 99);
  EXPECT_TRUE(refused_with(write(be32(track_info_of_incomplete_track().data, 12), 1), kNoMoreTracks));
}

using Persistence = RecorderTest;

// A state whose numbers would wrap past 2^32 is damaged: the questions about the disc are
// answered "corrupted medium", never from a state that cannot exist.
TEST_F(Persistence, AStateWithNumbersThatWrapIsDamaged) {
  const char* texts[] = {
      "ortolan-disc 1\ncapacity 1000\nclosed-sessions 4294967295\nclosed no\n",
      "ortolan-disc 1\ncapacity 1000\nclosed-sessions 4294967295\nclosed yes\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    unload();
    ASSERT_TRUE(test_support::write_file(disc_ + ".state", text));
    load("cdr");
    EXPECT_NE(layer_->stderr_text().find("is damaged"), std::string::npos) << layer_->stderr_text();
    EXPECT_TRUE(refused_with(command(read_toc(0), 12), kCorrupted));
    EXPECT_TRUE(refused_with(command(read_toc(1), 12), kCorrupted));
    EXPECT_TRUE(refused_with(disc_info(), kCorrupted));
    EXPECT_TRUE(refused_with(track_info_of_incomplete_track(), kCorrupted));
  }
}

TEST_F(Persistence, TheDiscOutlivesTheLayerAndTheDriveSettingsDoNot) {
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(close_track(1))));
  ASSERT_TRUE(completed(command(close_session())));
  ASSERT_TRUE(completed(select({.mode2 = true})));
  ASSERT_TRUE(completed(write(11416, 5)));  // left open
  const std::vector<uint8_t> info_before = disc_info().data;
  const std::vector<uint8_t> track_before = track_info_of_incomplete_track().data;

  load("cdr");
  EXPECT_EQ(disc_info().data, info_before);
  EXPECT_EQ(track_info_of_incomplete_track().data, track_before);
  EXPECT_EQ(command(read10(11416, 5), 5 * 2048).data, pattern_blocks(11416, 5));
  EXPECT_EQ(command(read10(0, 16), 16 * 2048).data, pattern_blocks(0, 16));
  EXPECT_TRUE(refused_with(write(11421, 1), kSequenceError));  // write parameters reset
  ASSERT_TRUE(completed(select({.mode2 = true})));
  EXPECT_TRUE(completed(write(11421, 1)));
}

// A WRITE is acknowledged from the drive's cache: the drive reads it and reports it at
// once, and its state file records it at the next commit point: SYNCHRONIZE CACHE, CLOSE
// TRACK, eject or the end of the layer.
TEST_F(Persistence, CachedWritesReadBackAndAreCommittedAtEachCommitPoint) {
  struct Case {
    const char* name;
    std::function<void()> commit;
    const char* state_line;
  };
  const Case cases[] = {
      {"synchronize cache", [&] { ASSERT_TRUE(completed(command(synchronize_cache()))); },
       "track 1 session 1 start 0 length 20 complete no"},
      {"close track", [&] { ASSERT_TRUE(completed(command(close_track(1)))); },
       "track 1 session 1 start 0 length 20 complete yes"},
      {"eject", [&] { ASSERT_TRUE(completed(command(start_stop_unit(true, false)))); },
       "track 1 session 1 start 0 length 20 complete no"},
      {"unload", [&] { unload(); }, "track 1 session 1 start 0 length 20 complete no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unload();
    std::remove(disc_.c_str());
    std::remove((disc_ + ".state").c_str());
    load("cdr");
    ASSERT_TRUE(completed(select()));
    ASSERT_TRUE(completed(write(0, 16)));
    ASSERT_TRUE(completed(write(16, 4)));
    EXPECT_EQ(command(read10(0, 20), 20 * 2048).data, pattern_blocks(0, 20));
    EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 20u);  // next writable address
    EXPECT_FALSE(test_support::read_file(disc_ + ".state"));          // not committed yet
    c.commit();
    const auto state = test_support::read_file(disc_ + ".state");
    ASSERT_TRUE(state);
    EXPECT_NE(state->find(c.state_line), std::string::npos) << *state;
  }
}

// A full blank erases what the cache held without recording it first.
TEST_F(Persistence, ABlankDropsCachedWrites) {
  load("cdrw");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  ASSERT_TRUE(completed(write(16, 16)));
  ASSERT_TRUE(completed(command(blank(0))));
  EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kLbaOutOfRange));
  unload();
  const auto state = test_support::read_file(disc_ + ".state");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->find("track"), std::string::npos) << *state;
  EXPECT_EQ(std::filesystem::file_size(disc_), 0u);
}

TEST_F(Persistence, ADiscIsUsedByOneDriveAtATime) {
  ASSERT_TRUE(test_support::write_file(disc_, ""));
  LoadedLayer both("virtual:cdr:" + disc_ + ";virtual:cdrw:" + disc_);
  EXPECT_NE(both.stderr_text().find("is in use by another drive or process"), std::string::npos)
      << both.stderr_text();
  EXPECT_TRUE(completed(run(both, 0, test_unit_ready())));
  // The second drive is busy, as a device another program holds: BUSY, without sense; the
  // commands that need no disc still work.
  const Result busy = run(both, 1, test_unit_ready());
  EXPECT_EQ(busy.status, 0x04);
  EXPECT_EQ(busy.target_status, 0x08);
  EXPECT_EQ(busy.sense, kGood);
  EXPECT_TRUE(busy.signalled);
  EXPECT_TRUE(completed(run(both, 1, inquiry(), 36)));
}

// A disc file that is not there is a blank disc. Nothing is made for it until a block is
// recorded: asking about it, a test write, a blank or an ejection leave the folder as it was.
TEST_F(Persistence, ANeverWrittenDiscMakesNoFileUntilABlockIsRecorded) {
  const std::vector<std::pair<const char*, std::function<void()>>> uses{
      {"questions", [&] {
         EXPECT_TRUE(completed(command(test_unit_ready())));
         EXPECT_EQ(disc_info().data[2] & 0x03, 0x00);  // blank
         EXPECT_EQ(be32(track_info_of_incomplete_track().data, 16), 359849u);
         EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kLbaOutOfRange));
       }},
      {"test write", [&] {
         ASSERT_TRUE(completed(select({.test_write = true})));
         ASSERT_TRUE(completed(write(0, 16)));
         ASSERT_TRUE(completed(command(close_track(1))));
         ASSERT_TRUE(completed(command(close_session())));
       }},
      {"blank", [&] { ASSERT_TRUE(completed(command(blank(0)))); }},
      {"eject", [&] { ASSERT_TRUE(completed(command(start_stop_unit(true, false)))); }},
  };
  for (const auto& [name, use] : uses) {
    SCOPED_TRACE(name);
    load("cdrw");
    use();
    unload();
    EXPECT_FALSE(std::filesystem::exists(disc_));
    EXPECT_FALSE(std::filesystem::exists(disc_ + ".state"));
  }
  load("cdrw");
  EXPECT_EQ(layer_->stderr_text(), "");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  EXPECT_EQ(std::filesystem::file_size(disc_), 16u * 2048);
  EXPECT_NE(test_support::read_file(disc_ + ".state").value_or("").find("length 16"), std::string::npos);
}

// Until it records, a drive holds no file of a never-written disc: another drive (or
// process) may write it first, and then that disc is the one read, or in use.
TEST_F(Persistence, ANeverWrittenDiscIsReadAnewOnceItIsMadeElsewhere) {
  {
    LoadedLayer both("virtual:cdr:" + disc_ + ";virtual:cdr:" + disc_);
    EXPECT_EQ(both.stderr_text(), "");
    EXPECT_TRUE(completed(run(both, 1, test_unit_ready())));
    ASSERT_TRUE(completed(run_out(both, 0, mode_select(60), write_parameters())));
    ASSERT_TRUE(completed(run_out(both, 0, write10(0, 16), pattern_blocks(0, 16))));
    EXPECT_EQ(run(both, 1, test_unit_ready()).target_status, 0x08);  // busy: drive 0 holds it
  }
  std::filesystem::remove(disc_);
  std::filesystem::remove(disc_ + ".state");
  load("cdr");
  EXPECT_EQ(disc_info().data[2] & 0x03, 0x00);
  ASSERT_TRUE(test_support::write_file(disc_, std::string(16 * 2048, 'x')));
  ASSERT_TRUE(test_support::write_file(disc_ + ".state",
                                       "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\n"
                                       "track 1 session 1 start 0 length 16 complete yes mode 1\n"));
  EXPECT_EQ(disc_info().data[2] & 0x03, 0x01);  // appendable: the session made elsewhere
}

TEST_F(Persistence, UnloadingReleasesTheDisc) {
  load("cdr");
  unload();
  LoadedLayer again("virtual:cdr:" + disc_);
  EXPECT_EQ(again.stderr_text(), "");
  EXPECT_TRUE(completed(run(again, 0, test_unit_ready())));
}

TEST_F(Persistence, ADamagedStateIsReportedAndLeftAlone) {
  const std::string damaged = "ortolan-disc 1\ncapacity 1000\nclosed-sessions 7\nclosed no\n";
  ASSERT_TRUE(test_support::write_file(disc_ + ".state", damaged));
  load("cdrw");
  EXPECT_NE(layer_->stderr_text().find("is damaged"), std::string::npos) << layer_->stderr_text();
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kCorrupted));
  EXPECT_TRUE(refused_with(command(blank(0)), kCorrupted));
  EXPECT_TRUE(refused_with(select(), kCorrupted));
  EXPECT_EQ(test_support::read_file(disc_ + ".state"), damaged);
}

TEST_F(Persistence, AStateNamingBlocksTheFileDoesNotHoldIsDamaged) {
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  unload();
  ASSERT_TRUE(test_support::write_file(disc_, "short"));
  load("cdr");
  EXPECT_NE(layer_->stderr_text().find("shorter than the recorded tracks"), std::string::npos);
  EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kCorrupted));
}

TEST_F(Persistence, AnExistingDiscKeepsItsCapacity) {
  load("cdr", ",capacity=5000");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 1)));
  load("cdr", ",capacity=9000");
  EXPECT_NE(layer_->stderr_text().find("keeps its capacity of 5000 blocks"), std::string::npos);
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 16), 4999u);
}

}  // namespace
}  // namespace aspi_test
