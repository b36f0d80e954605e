// Each form of the fail= option, as a recording program meets it.
#include <gtest/gtest.h>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kWriteError{0x3, 0x0C, 0x00};
constexpr Sense kInternalFailure{0x4, 0x44, 0x00};
constexpr Sense kLongWriteInProgress{0x2, 0x04, 0x08};
constexpr Sense kNoMedium{0x2, 0x3A, 0x00};

using Faults = RecorderTest;

TEST_F(Faults, AWriteAtAChosenBlockFailsOnceAndRecordsNothing) {
  load("cdr", ",fail=write@40");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));
  EXPECT_TRUE(refused_with(write(32, 16), kWriteError));  // covers block 40
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 32u);
  EXPECT_TRUE(completed(write(32, 16)));
}

// A drive that lies: the WRITEs complete, the blocks named are stored with one byte
// changed, and every other block as it was sent.
TEST_F(Faults, CorruptBlocksAreStoredChangedWhileTheWriteSucceeds) {
  load("cdr", ",corrupt=20+31+33");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));
  ASSERT_TRUE(completed(write(32, 1)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  const std::string stored = test_support::read_file(disc_).value_or("");
  ASSERT_EQ(stored.size(), 33u * 2048);
  const std::vector<uint8_t> sent = pattern_blocks(0, 33);
  for (uint32_t block = 0; block < 33; ++block) {
    for (size_t byte = 0; byte < 2048; ++byte) {
      const size_t at = size_t{block} * 2048 + byte;
      const bool changed = (block == 20 || block == 31) && byte == 1000;
      ASSERT_EQ(static_cast<uint8_t>(stored[at]) != sent[at], changed) << block << ":" << byte;
    }
  }
}

TEST_F(Faults, AWriteFailureCanCarryAChosenSense) {
  load("cdr", ",fail=write@0=5/21/02");
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(refused_with(write(0, 1), (Sense{0x5, 0x21, 0x02})));
}

TEST_F(Faults, TheNthCommandOfAnOperationCodeFailsWithoutBeingCarriedOut) {
  load("cdr", ",fail=op:5B#2+op:51#1=2/04/01");
  EXPECT_TRUE(refused_with(disc_info(), (Sense{0x2, 0x04, 0x01})));
  EXPECT_TRUE(completed(disc_info()));
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(close_track(1))));               // first 5B
  EXPECT_TRUE(refused_with(command(close_session()), kInternalFailure));  // second 5B
  EXPECT_EQ(disc_info().data[2], 0x04 | 0x01);                   // the session is still open
  EXPECT_TRUE(completed(command(close_session())));               // third 5B
}

TEST_F(Faults, CommandsRefusedByTheLayerAreNotCounted) {
  load("cdr", ",fail=op:00#1");
  AspiExecuteScsi bad{};
  bad.command = ASPI_CMD_EXECUTE_SCSI;
  bad.target = 0;
  bad.cdb_length = 17;
  layer_->send(&bad);
  ASSERT_EQ(bad.status, ASPI_STATUS_INVALID_COMMAND);
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kInternalFailure));
}

TEST_F(Faults, LongWriteInProgressIsAnsweredKTimesBeforeTheWriteIsCarriedOut) {
  load("cdr", ",fail=lwip:3");
  ASSERT_TRUE(completed(select()));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(refused_with(write(0, 16), kLongWriteInProgress));
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 0u);
  EXPECT_TRUE(completed(write(0, 16)));
  EXPECT_TRUE(completed(write(16, 16)));
}

TEST_F(Faults, LongWriteInProgressCanWaitForAChosenBlock) {
  load("cdr", ",fail=lwip@32:2");
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(completed(write(0, 16)));
  EXPECT_TRUE(completed(write(16, 16)));
  EXPECT_TRUE(refused_with(write(32, 16), kLongWriteInProgress));
  EXPECT_TRUE(refused_with(write(32, 16), kLongWriteInProgress));
  EXPECT_TRUE(completed(write(32, 16)));
}

TEST_F(Faults, NoDiscLeavesTheDriveVisibleButEmpty) {
  load("cdrw", ",fail=nodisc");
  EXPECT_TRUE(completed(command(inquiry(), 36)));
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kNoMedium));
  EXPECT_TRUE(refused_with(disc_info(), kNoMedium));
}

TEST_F(Faults, SeveralFailOptionsAddUp) {
  load("cdr", ",fail=op:00#1,fail=op:00#3");
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kInternalFailure));
  EXPECT_TRUE(completed(command(test_unit_ready())));
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kInternalFailure));
}

}  // namespace
}  // namespace aspi_test
