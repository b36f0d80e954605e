// Speed emulation at the request-block level: the drive buffer fills, WRITEs wait for
// room, READ BUFFER CAPACITY shows the fill, and a buffer that runs dry fails the next
// WRITE unless the write parameters enabled underrun protection. Buffers are tiny and
// speeds high so that the tests are quick; they check outcomes, never durations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kLossOfStreaming{0x3, 0x0C, 0x09};
constexpr uint32_t kBuffer = 65536;

// Sleeps far longer than the 64 KiB buffer takes to empty at the speeds used here, so the
// buffer has certainly run dry.
void wait_for_dry_buffer() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

class SpeedEmulation : public RecorderTest {
 protected:
  // Free bytes of the drive buffer as READ BUFFER CAPACITY reports them.
  uint32_t free_bytes() {
    const Result answer = command(read_buffer_capacity(), 12);
    EXPECT_TRUE(completed(answer));
    EXPECT_EQ(be32(answer.data, 4), kBuffer);
    return be32(answer.data, 8);
  }
};

TEST_F(SpeedEmulation, WritesFillTheBufferAndWaitWhileItIsFull) {
  // 1x: the buffer takes almost half a second to empty. Underrun protection keeps a slow
  // machine from turning this into an underrun test.
  load("cdr", ",speed=1,buffer=65536");
  ASSERT_TRUE(completed(select({.underrun_free = true})));
  EXPECT_EQ(free_bytes(), kBuffer);
  ASSERT_TRUE(completed(write(0, 16)));
  EXPECT_LE(free_bytes(), kBuffer - 16 * 2048 + 2048);  // (recording may not even have started)
  ASSERT_TRUE(completed(write(16, 16)));
  ASSERT_TRUE(completed(write(32, 16)));  // had to wait for room
  EXPECT_LE(free_bytes(), kBuffer);
  ASSERT_TRUE(completed(command(synchronize_cache())));
  EXPECT_EQ(free_bytes(), kBuffer);  // flushed completely
  EXPECT_EQ(command(read10(0, 48), 48 * 2048).data, pattern_blocks(0, 48));
}

TEST_F(SpeedEmulation, ABufferRunDryFailsTheNextWriteWithoutProtection) {
  load("cdr", ",speed=48,buffer=65536");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));  // full: recording starts
  wait_for_dry_buffer();
  EXPECT_TRUE(refused_with(write(32, 16), kLossOfStreaming));
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 32u);  // what was accepted is on the disc
  EXPECT_TRUE(completed(write(32, 16)));                            // a new recording begins
}

// The command log tells what the drive buffer still held when each WRITE arrived while the
// drive was recording: how near the recording came to running dry.
TEST_F(SpeedEmulation, TheLogGivesTheBufferFillAWriteFoundWhileRecording) {
  const std::string log = dir_.file("commands.log");
  const auto write_lines = [&] {
    std::vector<std::string> lines;
    std::istringstream text(test_support::read_file(log).value_or(""));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("2A ", 0) == 0) lines.push_back(line.substr(line.find(" data=")));
    }
    return lines;
  };
  load("cdr", ",speed=48,buffer=65536,log=" + log);
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));  // full: recording starts
  wait_for_dry_buffer();
  EXPECT_TRUE(refused_with(write(32, 16), kLossOfStreaming));
  EXPECT_EQ(write_lines(), (std::vector<std::string>{" data=32768 status=01 sense=0/00/00",
                                                     " data=32768 status=01 sense=0/00/00",
                                                     " data=32768 status=04 sense=3/0C/09 buffer=0"}));

  std::remove(log.c_str());
  load("cdr", ",speed=1,buffer=65536,log=" + log);  // 1x: the buffer takes almost half a second to empty
  ASSERT_TRUE(completed(select({.underrun_free = true})));
  ASSERT_TRUE(completed(write(32, 16)));
  ASSERT_TRUE(completed(write(48, 16)));
  ASSERT_TRUE(completed(write(64, 16)));
  const std::vector<std::string> lines = write_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].find("buffer="), std::string::npos);
  const size_t at = lines[2].find(" buffer=");
  ASSERT_NE(at, std::string::npos) << lines[2];
  const unsigned long fill = std::stoul(lines[2].substr(at + 8));
  EXPECT_GT(fill, 0u);
  EXPECT_LE(fill, kBuffer);
}

TEST_F(SpeedEmulation, UnderrunProtectionLetsTheRecordingGoOn) {
  load("cdr", ",speed=48,buffer=65536");
  ASSERT_TRUE(completed(select({.underrun_free = true})));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));
  wait_for_dry_buffer();
  EXPECT_TRUE(completed(write(32, 16)));
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 48u);
}

TEST_F(SpeedEmulation, APauseAfterSynchronizeCacheIsNoUnderrun) {
  load("cdr", ",speed=48,buffer=65536");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  wait_for_dry_buffer();
  EXPECT_TRUE(completed(write(32, 16)));
}

TEST_F(SpeedEmulation, ClosingATrackRecordsTheBufferFirst) {
  load("cdr", ",speed=48,buffer=65536");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(close_track(1))));
  EXPECT_EQ(free_bytes(), kBuffer);
}

TEST_F(SpeedEmulation, TheBufferIsEmptiedByEject) {
  load("cdr", ",speed=1,buffer=65536");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(start_stop_unit(true, false))));
  EXPECT_EQ(free_bytes(), kBuffer);
}

}  // namespace
}  // namespace aspi_test
