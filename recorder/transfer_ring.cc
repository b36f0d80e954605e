// In file mode each put is written straight to the open image file: no buffer of our own
// sits between the producer and the file, so a put that returned 0 has been handed to the
// system and a failed write is reported at once.
#include "recorder/transfer_ring.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/memory.h"

namespace ortolan {

TransferRing ring;
platform::File* image_file = nullptr;
int image_file_error = 0;

namespace {

platform::EventHandle* ring_events[] = {&ring.data_available, &ring.space_available,
                                        &ring.producer_finished, &ring.writer_finished,
                                        &ring.stop_event};

}  // namespace

uint32_t ring_size_for(uint32_t buf_size) { return buf_size < RING_MIN ? RING_MIN : buf_size; }

bool ring_setup(uint32_t size) {
  ring.buffer = static_cast<uint8_t*>(platform::page_alloc(size));
  if (ring.buffer == nullptr) return false;
  ring.size = size;
  ring.write_index = 0;
  ring.read_index = 0;
  for (platform::EventHandle* event : ring_events) {
    *event = platform::event_create(true, event == &ring.space_available);
    if (*event == platform::NO_EVENT) {
      ring_teardown();
      return false;
    }
  }
  return true;
}

void ring_teardown() {
  for (platform::EventHandle* event : ring_events) {
    platform::event_close(*event);
    *event = platform::NO_EVENT;
  }
  platform::page_free(ring.buffer, ring.size);
  ring.buffer = nullptr;
  ring.size = 0;
  ring.write_index = 0;
  ring.read_index = 0;
}

int ring_put(const void* data, size_t length) {
  if (image_file != nullptr) {
    if (platform::file_write(image_file, data, length)) return 0;
    image_file_error = errno;
    return -1;
  }
  if (ring.buffer == nullptr) return -1;  // nothing takes the bytes
  const auto* bytes = static_cast<const uint8_t*>(data);
  const platform::EventHandle wake[] = {ring.stop_event, ring.space_available};
  while (length > 0) {
    // The stop event comes first in the list, so it wins over available space.
    if (platform::event_wait_many(wake, 2, false, platform::WAIT_FOREVER) !=
        platform::WAIT_SIGNALLED + 1) {
      return -1;
    }
    std::lock_guard<platform::Lock> guard(ring.ring_lock);
    const uint32_t r = ring.read_index;
    // A buffer filled to its end wraps once the writer has moved off offset 0.
    if (ring.write_index == ring.size && r != 0) ring.write_index = 0;
    const uint32_t w = ring.write_index;
    if (r - w == 1 || (r == 0 && w >= ring.size - 1)) {
      platform::event_reset(ring.space_available);  // full
    } else if (w < r) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, r - w - 1));
      std::memcpy(ring.buffer + w, bytes, n);
      ring.write_index += n;
      bytes += n;
      length -= n;
      if (r - ring.write_index == 1) platform::event_reset(ring.space_available);
    } else {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, ring.size - w));
      std::memcpy(ring.buffer + w, bytes, n);
      ring.write_index += n;
      bytes += n;
      length -= n;
      if (ring.write_index == ring.size) {
        if (r == 0) {
          platform::event_reset(ring.space_available);  // full to its very end
        } else {
          ring.write_index = 0;
        }
      }
    }
    platform::event_set(ring.data_available);
  }
  return 0;
}

uint32_t take_chunk(uint8_t* staging) {
  const platform::EventHandle wake[] = {ring.data_available, ring.stop_event};
  uint32_t collected = 0;
  while (collected < WRITE_CHUNK) {
    const int woken = platform::event_wait_many(wake, 2, false, platform::WAIT_FOREVER);
    std::lock_guard<platform::Lock> guard(ring.ring_lock);
    const uint32_t w = ring.write_index;
    const uint32_t r = ring.read_index;
    // Data set wins over stop (it comes first in the list): the ring is drained before the
    // end of the stream counts.
    if (woken != platform::WAIT_SIGNALLED && (woken != platform::WAIT_SIGNALLED + 1 || w == r)) {
      return collected;
    }
    uint32_t n = 0;
    if (w == r) {
      platform::event_reset(ring.data_available);
    } else if (w > r) {
      n = std::min(w - r, WRITE_CHUNK - collected);
      std::memcpy(staging + collected, ring.buffer + r, n);
      ring.read_index += n;
      if (ring.read_index == w) platform::event_reset(ring.data_available);
      if (ring.read_index == ring.size) {
        ring.read_index = 0;  // the producer had filled the buffer to its end
        ring.write_index = 0;
      }
    } else {
      n = std::min(ring.size - r, WRITE_CHUNK - collected);
      std::memcpy(staging + collected, ring.buffer + r, n);
      ring.read_index += n;
      if (ring.read_index == ring.size) ring.read_index = 0;
      if (ring.write_index == ring.size) ring.write_index = 0;
      if (ring.read_index == ring.write_index) platform::event_reset(ring.data_available);
    }
    collected += n;
    platform::event_set(ring.space_available);
  }
  return collected;
}

uint32_t ring_free_space() {
  std::lock_guard<platform::Lock> guard(ring.ring_lock);
  const uint32_t r = ring.read_index;
  const uint32_t w = ring.write_index;
  return r > w ? r - w - 1 : ring.size - (w - r);
}

void signal_producer_finished() {
  if (ring.producer_finished != platform::NO_EVENT) platform::event_set(ring.producer_finished);
}

}  // namespace ortolan
