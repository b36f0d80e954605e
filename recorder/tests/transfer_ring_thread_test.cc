// The transfer ring: its full and empty forms at the end of the buffer, the stop event
// against data still in the ring, set-up that cannot get its memory, and a producer and a
// writer thread passing a long byte stream through small rings with puts of every length.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/fault_injection.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "recorder/transfer_ring.h"

namespace ortolan {
namespace {

// The byte at `position` of the test stream: not periodic in any buffer size used here.
uint8_t stream_byte(uint64_t position) {
  return static_cast<uint8_t>((position * 2654435761u) >> 13 ^ position >> 7);
}

std::vector<uint8_t> stream_bytes(uint64_t from, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = stream_byte(from + i);
  return bytes;
}

bool is_set(platform::EventHandle event) {
  return platform::event_wait(event, 0) == platform::WAIT_SIGNALLED;
}

class TransferRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    staging = static_cast<uint8_t*>(platform::page_alloc(WRITE_CHUNK));
    ASSERT_NE(staging, nullptr);
  }
  void TearDown() override {
    ring_teardown();
    platform::page_free(staging, WRITE_CHUNK);
    platform::fault_clear();
  }
  // Puts the next `length` bytes of the test stream.
  int put(size_t length) {
    const std::vector<uint8_t> bytes = stream_bytes(produced, length);
    const int result = ring_put(bytes.data(), length);
    if (result == 0) produced += length;
    return result;
  }
  // Takes a chunk and checks it continues the stream; returns its length.
  uint32_t take() {
    const uint32_t got = take_chunk(staging);
    if (got > 0) {
      EXPECT_EQ(std::memcmp(staging, stream_bytes(taken, got).data(), got), 0) << "at " << taken;
    }
    taken += got;
    return got;
  }

  uint8_t* staging = nullptr;
  uint64_t produced = 0;
  uint64_t taken = 0;
};

TEST_F(TransferRingTest, SizeIsRaisedToTheMinimum) {
  EXPECT_EQ(ring_size_for(0), RING_MIN);
  EXPECT_EQ(ring_size_for(1000), RING_MIN);
  EXPECT_EQ(ring_size_for(RING_MIN + 1), RING_MIN + 1);
  EXPECT_EQ(ring_size_for(0x200000), 0x200000u);
}

TEST_F(TransferRingTest, StartsEmptyWithRoom) {
  ASSERT_TRUE(ring_setup(RING_MIN));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.buffer) % platform::page_size(), 0u);
  EXPECT_EQ(ring_free_space(), RING_MIN);
  EXPECT_TRUE(is_set(ring.space_available));
  for (platform::EventHandle event :
       {ring.data_available, ring.producer_finished, ring.writer_finished, ring.stop_event}) {
    EXPECT_FALSE(is_set(event));
  }
  signal_producer_finished();
  EXPECT_TRUE(is_set(ring.producer_finished));
}

TEST_F(TransferRingTest, PutEndingAtTheBufferEndWhileTheWriterIsAtZeroFillsEveryByte) {
  ASSERT_TRUE(ring_setup(RING_MIN));
  ASSERT_EQ(put(RING_MIN - 100), 0);
  ASSERT_EQ(put(100), 0);
  EXPECT_EQ(ring.write_index, RING_MIN);
  EXPECT_EQ(ring_free_space(), 0u);
  EXPECT_FALSE(is_set(ring.space_available));
  EXPECT_TRUE(is_set(ring.data_available));
  // The writer takes it all and both indices start again at 0.
  EXPECT_EQ(take(), WRITE_CHUNK);
  EXPECT_EQ(ring.read_index, 0u);
  EXPECT_EQ(ring.write_index, 0u);
  EXPECT_FALSE(is_set(ring.data_available));
  EXPECT_TRUE(is_set(ring.space_available));
  ASSERT_EQ(put(10), 0);
  EXPECT_EQ(ring.write_index, 10u);
}

TEST_F(TransferRingTest, LastByteStaysFreeUntilTheWriterMovesOn) {
  const uint32_t size = 2 * WRITE_CHUNK;
  ASSERT_TRUE(ring_setup(size));
  ASSERT_EQ(put(size - 1), 0);  // read_index 0, write_index size - 1: full
  std::atomic<bool> done{false};
  std::thread producer([&] {
    EXPECT_EQ(put(WRITE_CHUNK), 0);
    done = true;
  });
  platform::sleep_ms(100);
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(is_set(ring.space_available));
  EXPECT_EQ(take(), WRITE_CHUNK);  // room at the start: the put wraps and ends
  producer.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(ring.write_index, WRITE_CHUNK - 1);
  platform::event_set(ring.stop_event);
  EXPECT_EQ(take(), WRITE_CHUNK);
  EXPECT_EQ(take(), WRITE_CHUNK - 1);  // the rest, then the stop ends the stream
  EXPECT_EQ(take(), 0u);
  EXPECT_EQ(taken, produced);
}

TEST_F(TransferRingTest, StopRefusesPutsButTheWriterDrainsTheRingFirst) {
  ASSERT_TRUE(ring_setup(3 * WRITE_CHUNK));
  ASSERT_EQ(put(WRITE_CHUNK + 4096), 0);
  platform::event_set(ring.stop_event);
  EXPECT_EQ(put(1), -1);  // at once, with room to spare
  EXPECT_EQ(take(), WRITE_CHUNK);
  EXPECT_EQ(take(), 4096u);
  EXPECT_EQ(take(), 0u);  // empty and stopped: nothing more to write
  EXPECT_EQ(taken, produced);
}

TEST_F(TransferRingTest, NothingTakesBytesWithoutARingOrFile) {
  EXPECT_EQ(ring_put("x", 1), -1);
}

TEST_F(TransferRingTest, SetUpThatCannotGetItsMemoryOrEventsLeavesNothing) {
  platform::fault_arm(platform::FAULT_PAGE_ALLOC, 0);
  EXPECT_FALSE(ring_setup(RING_MIN));
  EXPECT_EQ(ring.buffer, nullptr);
  EXPECT_EQ(ring.stop_event, platform::NO_EVENT);
  platform::fault_clear();
  platform::fault_arm(platform::FAULT_EVENT_CREATE, 3);  // the fourth event fails
  EXPECT_FALSE(ring_setup(RING_MIN));
  EXPECT_EQ(ring.buffer, nullptr);
  EXPECT_EQ(ring.data_available, platform::NO_EVENT);
  EXPECT_EQ(ring.stop_event, platform::NO_EVENT);
  platform::fault_clear();
  EXPECT_TRUE(ring_setup(RING_MIN));  // and a later set-up works
}

// A producer and a writer thread, the engine's part (stop once the producer has finished)
// played by the test: every byte arrives once, in order, for puts of every length from
// one byte to more than the ring holds, through rings whose size is and is not a multiple
// of the chunk.
TEST_F(TransferRingTest, TwoThreadsPassTheStreamIntact) {
  for (const uint32_t size : {RING_MIN, RING_MIN + 2048 * 3 + 7, 5 * WRITE_CHUNK}) {
    SCOPED_TRACE("ring of " + std::to_string(size));
    ASSERT_TRUE(ring_setup(size));
    produced = taken = 0;
    constexpr uint64_t TOTAL = 6 * 1024 * 1024 + 2048 * 5;
    std::thread producer([&] {
      uint64_t seed = size;
      while (produced < TOTAL) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // Mostly small puts, now and then one larger than the ring.
        size_t length = (seed >> 33) % 9 == 0 ? (seed >> 20) % (3 * size) + 1 : (seed >> 40) % 5000 + 1;
        if (length > TOTAL - produced) length = TOTAL - produced;
        ASSERT_EQ(put(length), 0);
      }
      signal_producer_finished();
    });
    std::vector<uint32_t> chunks;
    std::thread writer([&] {
      while (true) {
        const uint32_t got = take();
        chunks.push_back(got);
        if (got < WRITE_CHUNK) break;
      }
      platform::event_set(ring.writer_finished);
    });
    ASSERT_EQ(platform::event_wait(ring.producer_finished, 60000), platform::WAIT_SIGNALLED);
    platform::event_set(ring.stop_event);
    producer.join();
    writer.join();
    EXPECT_EQ(taken, TOTAL);
    // Whole chunks while the stream lasts; the rest in one last partial chunk.
    ASSERT_FALSE(chunks.empty());
    for (size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], WRITE_CHUNK);
    EXPECT_EQ(chunks.back(), TOTAL % WRITE_CHUNK);
    ring_teardown();
  }
}

}  // namespace
}  // namespace ortolan
