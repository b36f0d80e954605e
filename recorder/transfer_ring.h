// Where the image producer's bytes go: into the image file of a write to a file, or (for a
// recorder) into the TransferRing, a circular buffer the writer thread takes them from.
//
// The producer is the only thread that advances write_index and the writer the only one
// that advances read_index; both indices and the buffer's contents change only under
// ring_lock. The five manual-reset events are hints for waiting: each side looks at the
// indices again under the lock after it wakes.
//
// Ring states. Empty: write_index == read_index. Full: read_index - write_index == 1, or
// read_index == 0 and write_index == size - 1 (one byte stays free so full and empty
// differ), or read_index == 0 and write_index == size: a put that ends exactly at the end of
// the buffer while the writer stands at 0 leaves write_index at size, all size bytes in
// use, until the writer has taken everything (both go back to 0) or a later put finds
// read_index moved on (it wraps to 0 first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/events.h"
#include "platform/threads.h"

namespace platform {
struct File;
}

namespace ortolan {

// The smallest ring, in bytes; a smaller buf_size is raised to it.
constexpr uint32_t RING_MIN = 0x8000;
// One full WRITE(10): 16 sectors of 2048 bytes, the writer's staging buffer.
constexpr uint32_t WRITE_CHUNK = 0x8000;

struct TransferRing {
  uint8_t* buffer = nullptr;  // page-aligned
  uint32_t size = 0;
  uint32_t write_index = 0;   // 0..size: where the producer puts the next byte
  uint32_t read_index = 0;    // 0..size-1: where the writer takes the next byte
  platform::Lock ring_lock;
  platform::EventHandle data_available = platform::NO_EVENT;   // set by every put
  platform::EventHandle space_available = platform::NO_EVENT;  // set by every take
  platform::EventHandle producer_finished = platform::NO_EVENT;
  platform::EventHandle writer_finished = platform::NO_EVENT;
  platform::EventHandle stop_event = platform::NO_EVENT;  // set by the write engine only
};

// The one ring of the running recorder write.
extern TransferRing ring;

// The open image file of a write to a file, or null.
extern platform::File* image_file;

// The system's reason (an errno value) why the image file refused data, 0 while it has taken
// everything; set by ring_put, cleared by whoever opens the image file.
extern int image_file_error;

// The ring size for a buf_size: raised to RING_MIN when smaller.
uint32_t ring_size_for(uint32_t buf_size);

// Sets the ring up with `size` bytes (already raised to RING_MIN), both indices 0, its
// events (space_available set, the others clear). False when its memory or an event
// cannot be obtained; nothing is left allocated then.
bool ring_setup(uint32_t size);

// Releases the ring's events and memory. Only once no thread uses it; harmless when it
// was never set up.
void ring_teardown();

// Hands `length` bytes of the image on. With an image file open they are written to it in
// one write. Otherwise they go into the ring, waiting for room as long as needed. 0 when
// every byte was taken; -1 when the stop event was found set (the bytes not yet placed are
// dropped; stop wins over room) or the image file could not be written.
int ring_put(const void* data, size_t length);

// The writer's side: collects WRITE_CHUNK bytes from the ring into `staging`, waiting for
// data. Returns WRITE_CHUNK, or fewer (possibly 0) once the stop event is set and the ring
// has run empty: data still in the ring is always taken before the stop counts.
uint32_t take_chunk(uint8_t* staging);

// Bytes the producer can still put without waiting, read under the lock.
uint32_t ring_free_space();

// Tells the write engine that the producer has ended. Does nothing when no ring is set up
// (a write to an image file).
void signal_producer_finished();

}  // namespace ortolan
