// The disc model: where writes may go, what closing a track or session leaves, and the
// state file's text form.
#include "aspi/disc_state.h"

#include <gtest/gtest.h>

namespace aspi {
namespace {

// A blank disc is not without structure: it already has session 1 and an open track 1, both empty.
// That track offers all 1000 blocks for writing, yet none of them counts as recorded.
TEST(DiscState, BlankDiscOffersItsWholeCapacityFromBlockZero) {
  const DiscState disc(1000);
  EXPECT_EQ(disc.status(), DiscStatus::kEmpty);
  EXPECT_EQ(disc.last_session_state(), SessionState::kEmpty);
  EXPECT_EQ(disc.session_count(), 1u);
  EXPECT_EQ(disc.next_writable_address(), 0u);
  EXPECT_EQ(disc.free_blocks(), 1000u);
  EXPECT_EQ(disc.incomplete_track()->number, 1u);
  EXPECT_FALSE(disc.recorded(0, 1));
}

// The first gap is 11400 blocks, so after 100 recorded blocks the second session starts at 11500.
// Closing with multi-session allowed opens a new, empty session at once, which is why the disc is
// incomplete while its last session is empty.
TEST(DiscState, ClosingSessionsLeavesTheLeadOutLeadInAndPregapGaps) {
  DiscState disc(100000);
  disc.record(100, DataMode::kMode1);
  ASSERT_EQ(disc.close_session(true), CloseResult::kClosed);
  EXPECT_EQ(disc.next_writable_address(), 100u + kFirstSessionGap);
  EXPECT_EQ(disc.status(), DiscStatus::kIncomplete);
  EXPECT_EQ(disc.last_session_state(), SessionState::kEmpty);
  EXPECT_EQ(disc.session_count(), 2u);

  disc.record(50, DataMode::kMode1);
  ASSERT_EQ(disc.close_session(true), CloseResult::kClosed);
  EXPECT_EQ(disc.next_writable_address(), 100u + kFirstSessionGap + 50 + kLaterSessionGap);
  // The literal pins the value of kFirstSessionGap, which the checks above would follow if it
  // changed.
  EXPECT_EQ(disc.tracks()[1].start, 11500u);
  EXPECT_EQ(disc.tracks()[1].session, 2u);
}

// Writes of 10 and 6 blocks join into one track of 16, because only closing ends a track. The next
// track then starts 150 blocks later, at 166.
TEST(DiscState, ClosingATrackStartsTheNextAfterItsPregap) {
  DiscState disc(100000);
  disc.record(10, DataMode::kMode1);
  disc.record(6, DataMode::kMode1);  // the open track grows
  EXPECT_EQ(disc.close_track(2), CloseResult::kNotIncompleteTrack);
  ASSERT_EQ(disc.close_track(1), CloseResult::kClosed);
  EXPECT_EQ(disc.tracks()[0].length, 16u);
  EXPECT_EQ(disc.incomplete_track()->number, 2u);
  EXPECT_EQ(disc.next_writable_address(), 16u + kTrackPregap);
  // Track 2 is now the open track, so the refusal changes from "not the incomplete track" to
  // "empty". The session holds a closed track but is itself still open.
  EXPECT_EQ(disc.close_track(2), CloseResult::kEmptyTrack);
  EXPECT_EQ(disc.last_session_state(), SessionState::kIncomplete);
}

// The rule holds for the first session and also for the empty one that a successful close leaves
// behind.
TEST(DiscState, EmptySessionsCannotBeClosed) {
  DiscState disc(100000);
  EXPECT_EQ(disc.close_session(true), CloseResult::kEmptySession);
  disc.record(1, DataMode::kMode1);
  ASSERT_EQ(disc.close_session(true), CloseResult::kClosed);
  EXPECT_EQ(disc.close_session(true), CloseResult::kEmptySession);
}

// A closed disc has no open track and no writable address, so both come back empty rather than as
// some number, and no blocks are free.
TEST(DiscState, ASessionClosedWithoutMultiSessionClosesTheDisc) {
  DiscState disc(100000);
  disc.record(10, DataMode::kMode1);
  ASSERT_EQ(disc.close_session(false), CloseResult::kClosed);
  EXPECT_TRUE(disc.closed());
  EXPECT_EQ(disc.status(), DiscStatus::kComplete);
  EXPECT_EQ(disc.last_session_state(), SessionState::kComplete);
  EXPECT_FALSE(disc.incomplete_track());
  EXPECT_FALSE(disc.next_writable_address());
  EXPECT_EQ(disc.free_blocks(), 0u);
}

// The next session would have to start at 10 + 11400 = 11410, beyond the 5000 blocks, so the disc
// closes although multi-session was asked for.
TEST(DiscState, ADiscWithNoRoomForAnotherSessionIsClosed) {
  DiscState disc(5000);
  disc.record(10, DataMode::kMode1);
  ASSERT_EQ(disc.close_session(true), CloseResult::kClosed);
  EXPECT_TRUE(disc.closed());
}

// The whole range must lie within recorded blocks. The first track covers 0 to 19; the second
// starts at 20 + 11400 = 11420 and covers five blocks, so 11425 is the first one not yet written.
TEST(DiscState, RecordedBlocksAreOnlyThoseOfTracks) {
  DiscState disc(100000);
  disc.record(20, DataMode::kMode1);
  disc.close_session(true);
  disc.record(5, DataMode::kMode1);
  EXPECT_TRUE(disc.recorded(0, 20));
  EXPECT_FALSE(disc.recorded(19, 2));   // runs into the gap
  EXPECT_FALSE(disc.recorded(20, 1));   // lead-out area
  EXPECT_TRUE(disc.recorded(11420, 5));  // the open track reads back as well
  EXPECT_FALSE(disc.recorded(11425, 1));
}

// Blanking works on a closed disc too, and the comparison with a new disc also covers the recorded
// mode and the session count.
TEST(DiscState, BlankForgetsEverythingButTheCapacity) {
  DiscState disc(100000);
  disc.record(20, DataMode::kMode2Form1);
  disc.close_session(false);
  disc.blank();
  EXPECT_EQ(disc, DiscState(100000));
}

// The loop closes tracks 1 to 98. With one block and a 150-block gap each they take 14798 blocks,
// so it is the track numbers that run out and not the room.
TEST(DiscState, NoTrackNumberIsLeftAfterTrack99) {
  DiscState disc(kMaxCapacity);
  for (uint32_t track = 1; track < kMaxTracks; ++track) {
    disc.record(1, DataMode::kMode1);
    ASSERT_EQ(disc.close_track(track), CloseResult::kClosed);
  }
  EXPECT_FALSE(disc.track_numbers_exhausted());
  disc.record(1, DataMode::kMode1);  // track 99
  EXPECT_FALSE(disc.track_numbers_exhausted());  // the open track 99 may still grow
  ASSERT_EQ(disc.close_track(kMaxTracks), CloseResult::kClosed);
  EXPECT_TRUE(disc.track_numbers_exhausted());
  ASSERT_EQ(disc.close_session(true), CloseResult::kClosed);
  // A new session does not bring numbers back: they run on through the whole disc.
  EXPECT_TRUE(disc.track_numbers_exhausted());
}

// The disc mixes what the text has to carry: two closed tracks in a closed session, an open track
// in the next session, and both data modes.
TEST(DiscStateText, RoundTrips) {
  DiscState disc(359849);
  disc.record(20, DataMode::kMode2Form1);
  disc.close_track(1);
  disc.record(7, DataMode::kMode2Form1);
  disc.close_session(true);
  disc.record(3, DataMode::kMode1);
  std::string error;
  const auto parsed = DiscState::parse(disc.serialize(), &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*parsed, disc);
}

// `reason` is only a part of the expected message, so the wording around it may change without
// breaking a case.
struct DamagedCase {
  const char* text;
  const char* reason;
};

class DamagedStateText : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedStateText, IsRefusedWithTheReason) {
  std::string error;
  EXPECT_FALSE(DiscState::parse(GetParam().text, &error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The arguments must be string literals: they are joined with their neighbours and with the track
// lines that follow, which gives DamagedCase a pointer that stays valid.
#define HEADER(sessions, closed) "ortolan-disc 1\ncapacity 10000\nclosed-sessions " sessions "\nclosed " closed "\n"

// The near misses sit one block inside a limit: after 10 blocks the next track may start at 160,
// so 159 overlaps, and the next session at 11410, so 11409 does. That last track also lies beyond
// the capacity of 10000, so the overlap has to be reported first. Start 9999 with length 5 ends at
// 10004. Start 4294967295 plus length 1 would wrap to 0 in 32 bits and seem to fit, while
// 4294967296 does not fit a 32-bit field and is malformed.
INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedStateText,
    testing::Values(
        DamagedCase{"", "not a disc state file"},
        DamagedCase{"ortolan-disc 2\n", "not a disc state file"},
        DamagedCase{"ortolan-disc 1\ncapacity x\n", "'capacity N'"},
        DamagedCase{"ortolan-disc 1\ncapacity 0\nclosed-sessions 0\nclosed no\n", "out of range"},
        DamagedCase{"ortolan-disc 1\ncapacity 10000\nclosed-sessions 0\nclosed maybe\n", "'closed yes|no'"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 5 complete no\n", "malformed track"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 5 complete no mode 3\n", "malformed track"},
        DamagedCase{HEADER("0", "no") "track 2 session 1 start 0 length 5 complete no mode 1\n", "track numbers"},
        DamagedCase{HEADER("1", "no") "track 1 session 2 start 0 length 5 complete yes mode 1\n", "skips a session"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 0 complete no mode 1\n", "overlaps"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 9999 length 5 complete no mode 1\n", "beyond"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 10 complete yes mode 1\n"
                                      "track 2 session 1 start 5 length 10 complete no mode 1\n",
                    "overlaps"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 10 complete no mode 1\n"
                                      "track 2 session 1 start 200 length 10 complete no mode 1\n",
                    "is open but is not the last"},
        DamagedCase{HEADER("3", "no") "track 1 session 1 start 0 length 10 complete yes mode 1\n",
                    "closed sessions"},
        DamagedCase{HEADER("1", "no") "track 1 session 1 start 0 length 10 complete no mode 1\n",
                    "open track lies in a closed session"},
        DamagedCase{HEADER("0", "yes") "track 1 session 1 start 0 length 10 complete yes mode 1\n",
                    "closed disc has an open session"},
        // Numbers near 2^32 must not wrap into values that pass.
        DamagedCase{HEADER("4294967295", "no"), "closed sessions"},
        DamagedCase{HEADER("4294967295", "yes"), "closed sessions"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 4294967295 length 1 complete no mode 1\n", "beyond"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 4294967295 complete no mode 1\n", "beyond"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 4294967296 complete no mode 1\n", "malformed"},
        DamagedCase{HEADER("0", "no") "track 1 session 1 start +0 length 5 complete no mode 1\n", "malformed"},
        DamagedCase{"ortolan-disc 1\ncapacity -1\nclosed-sessions 0\nclosed no\n", "'capacity N'"},
        // A track inside the gap that the track or session before it leaves.
        DamagedCase{HEADER("0", "no") "track 1 session 1 start 0 length 10 complete yes mode 1\n"
                                      "track 2 session 1 start 159 length 10 complete no mode 1\n",
                    "overlaps"},
        DamagedCase{HEADER("1", "no") "track 1 session 1 start 0 length 10 complete yes mode 1\n"
                                      "track 2 session 2 start 11409 length 10 complete no mode 1\n",
                    "overlaps"}));

// A CD's track numbers end at 99.
TEST(DiscStateText, MoreThan99TracksAreRefused) {
  std::string text = "ortolan-disc 1\ncapacity 449849\nclosed-sessions 0\nclosed no\n";
  // The text grows by one track a round and is parsed each time, so 1 to 99 tracks are shown to
  // pass before the 100th is refused. Starts 160 apart leave exactly the 150-block gap after 10
  // blocks, and track 100 ends at 15850, well within the capacity, so only the count can be at
  // fault.
  for (uint32_t track = 1; track <= 100; ++track) {
    text += "track " + std::to_string(track) + " session 1 start " + std::to_string((track - 1) * 160) +
            " length 10 complete yes mode 1\n";
    std::string error;
    EXPECT_EQ(DiscState::parse(text, &error).has_value(), track <= kMaxTracks) << track << ": " << error;
    if (track > kMaxTracks) {
      EXPECT_NE(error.find("more than 99 tracks"), std::string::npos) << error;
    }
  }
}

// The result packs minute, second and frame into one byte each, in binary, at 75 frames a second
// and with 150 added to the block number: 359849 becomes 359999 frames. Below -150 the count wraps
// from 100 minutes (450000 frames): -11634 + 150 + 450000 = 438516, which is 97:26:66.
TEST(TimeCodes, CountFromTwoSecondsAndWrapBeforeBlockZero) {
  EXPECT_EQ(lba_to_msf(0), 0x000200u);
  EXPECT_EQ(lba_to_msf(359849), 0x4F3B4Au);  // 79:59:74
  EXPECT_EQ(lba_to_msf(-150), 0x000000u);
  EXPECT_EQ(lba_to_msf(-11634), 0x611A42u);  // 97:26:66
}

}  // namespace
}  // namespace aspi
