// A recorder driven as a recording program drives it: one thread streams WRITEs into the
// drive buffer while another polls READ BUFFER CAPACITY, on the same drive at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

using ConcurrentUse = RecorderTest;

TEST_F(ConcurrentUse, WritesAndBufferPollsInterleaveSafely) {
  load("cdr", ",speed=48,buffer=65536");
  ASSERT_TRUE(completed(select({.underrun_free = true})));
  constexpr uint32_t kChunks = 24;
  std::atomic<bool> writer_done{false};
  std::atomic<uint32_t> written{0};
  std::thread writer([&] {
    for (uint32_t chunk = 0; chunk < kChunks; ++chunk) {
      if (!completed(write(chunk * 16, 16))) break;
      written.store(chunk + 1);
    }
    writer_done.store(true);
  });
  uint32_t polls = 0;
  while (!writer_done.load()) {
    const Result capacity = command(read_buffer_capacity(), 12);
    EXPECT_TRUE(completed(capacity));
    EXPECT_LE(be32(capacity.data, 8), 65536u);  // never more free than the buffer holds
    ++polls;
  }
  writer.join();
  EXPECT_GT(polls, 0u);
  ASSERT_EQ(written.load(), kChunks);
  ASSERT_TRUE(completed(command(synchronize_cache())));
  ASSERT_TRUE(completed(command(close_track(1))));
  EXPECT_EQ(command(read10(0, kChunks * 16), kChunks * 16 * 2048).data, pattern_blocks(0, kChunks * 16));
}

TEST(ConcurrentDrives, TwoRecordersWriteAtTheSameTime) {
  test_support::TempDir dir;
  LoadedLayer layer("virtual:cdr:" + dir.file("a") + ";virtual:cdrw:" + dir.file("b"));
  const auto record = [&](uint8_t target) {
    ASSERT_TRUE(completed(run_out(layer, target, mode_select(60), write_parameters())));
    for (uint32_t chunk = 0; chunk < 8; ++chunk) {
      ASSERT_TRUE(completed(run_out(layer, target, write10(chunk * 16, 16), pattern_blocks(chunk * 16 + target, 16))));
    }
  };
  std::thread first(record, 0);
  std::thread second(record, 1);
  first.join();
  second.join();
  EXPECT_EQ(run(layer, 0, read10(0, 128), 128 * 2048).data, pattern_blocks(0, 128));
  EXPECT_EQ(run(layer, 1, read10(16, 16), 16 * 2048).data, pattern_blocks(17, 16));
}

}  // namespace
}  // namespace aspi_test
