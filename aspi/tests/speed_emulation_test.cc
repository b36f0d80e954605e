// The drive buffer model on a clock the test moves by hand: when WRITEs must wait, when
// the buffer runs dry, and what underrun protection changes.
#include "aspi/speed_emulation.h"

#include <gtest/gtest.h>

namespace aspi {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr uint32_t kOneX = 150 * 1024;  // bytes recorded per second at 1x
constexpr uint32_t kChunk = 32768;

class DriveBufferTest : public testing::Test {
 protected:
  // A 64 KiB buffer recording at 1x.
  DriveBuffer buffer_{2 * kChunk, 1, [this] { return now_; }};
  int64_t now_ = 0;
};

TEST_F(DriveBufferTest, FillsUntilFullThenMakesWritesWaitForRoom) {
  EXPECT_TRUE(buffer_.admit(kChunk, false).accepted);
  EXPECT_EQ(buffer_.fill(), kChunk);
  now_ += kSecond;  // not recording yet: nothing leaves the buffer
  EXPECT_TRUE(buffer_.admit(kChunk, false).accepted);
  EXPECT_EQ(buffer_.fill(), 2 * kChunk);

  const auto full = buffer_.admit(kChunk, false);
  EXPECT_FALSE(full.accepted);
  EXPECT_FALSE(full.underrun);
  EXPECT_NEAR(full.wait_ns, int64_t{kChunk} * kSecond / kOneX, 2);  // room for one chunk
  now_ += full.wait_ns;
  EXPECT_TRUE(buffer_.admit(kChunk, false).accepted);
  EXPECT_EQ(buffer_.fill(), 2 * kChunk);
}

TEST_F(DriveBufferTest, ABufferRunDryWhileRecordingFailsTheNextWrite) {
  buffer_.admit(2 * kChunk, false);  // full: recording starts
  now_ += kSecond;                  // 64 KiB take less than half a second at 1x
  EXPECT_EQ(buffer_.fill(), 0u);
  const auto late = buffer_.admit(kChunk, false);
  EXPECT_FALSE(late.accepted);
  EXPECT_TRUE(late.underrun);
  // The failed recording has stopped; a new one starts with the next write.
  EXPECT_TRUE(buffer_.admit(kChunk, false).accepted);
  EXPECT_EQ(buffer_.underruns_prevented(), 0u);
}

// Time the drive spends on its own work between hold and resume is not recording time: a
// stall there neither drains the buffer nor makes an underrun.
TEST_F(DriveBufferTest, TimeOnHoldDoesNotDrainTheBuffer) {
  buffer_.admit(2 * kChunk, false);  // full: recording starts
  now_ += kSecond / 10;
  const uint32_t before = buffer_.fill();
  EXPECT_LT(before, 2 * kChunk);
  buffer_.hold();
  now_ += 10 * kSecond;
  buffer_.resume();
  EXPECT_EQ(buffer_.fill(), before);
  EXPECT_TRUE(buffer_.admit(kChunk / 4, false).accepted);
  now_ += kSecond;  // without a hold the buffer runs dry as before
  EXPECT_TRUE(buffer_.admit(kChunk, false).underrun);
}

TEST_F(DriveBufferTest, UnderrunProtectionPausesRecordingAndCountsTheEvent) {
  buffer_.admit(2 * kChunk, true);
  now_ += kSecond;
  EXPECT_TRUE(buffer_.admit(kChunk, true).accepted);
  EXPECT_EQ(buffer_.underruns_prevented(), 1u);
  now_ += kSecond;  // paused until the buffer is full again: no second event
  EXPECT_TRUE(buffer_.admit(kChunk, true).accepted);
  EXPECT_EQ(buffer_.underruns_prevented(), 1u);
}

TEST_F(DriveBufferTest, FlushRecordsTheRestAndAPauseAfterItIsNoUnderrun) {
  buffer_.admit(kChunk, false);
  const int64_t wait = buffer_.flush();
  EXPECT_GT(wait, 0);
  now_ += wait;
  EXPECT_EQ(buffer_.flush(), 0);
  now_ += 10 * kSecond;
  EXPECT_TRUE(buffer_.admit(kChunk, false).accepted);
}

TEST_F(DriveBufferTest, AWriteLargerThanTheBufferIsPacedThroughIt) {
  buffer_.admit(kChunk, false);
  const auto big = buffer_.admit(4 * kChunk, false);
  ASSERT_FALSE(big.accepted);
  now_ += big.wait_ns;
  EXPECT_TRUE(buffer_.admit(4 * kChunk, false).accepted);
  EXPECT_EQ(buffer_.fill(), 2 * kChunk);
}

TEST_F(DriveBufferTest, SelectedSpeedIsTheHighestNotAboveTheRequestWithinTheDrivesRange) {
  DriveBuffer fast(kChunk, 8, [this] { return now_; });
  fast.select_speed(0xFFFF);
  EXPECT_EQ(fast.speed(), 8u);
  fast.select_speed(4 * 176 + 100);
  EXPECT_EQ(fast.speed(), 4u);
  fast.select_speed(100);
  EXPECT_EQ(fast.speed(), 1u);
  fast.select_speed(50 * 176);
  EXPECT_EQ(fast.speed(), 8u);
}

TEST(DriveBufferWithoutSpeed, PassesEverythingAtOnce) {
  DriveBuffer buffer(kChunk, 0);
  EXPECT_TRUE(buffer.admit(10 * kChunk, false).accepted);
  EXPECT_EQ(buffer.fill(), 0u);
  EXPECT_EQ(buffer.flush(), 0);
}

}  // namespace
}  // namespace aspi
