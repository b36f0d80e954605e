// Session checksums: the MD5 tags other tools read to check a session (one block each, a
// line of text at its start), and the hashing of the image while it streams.
//
// A session with checksums holds, from its first block S:
//   the system area and volume descriptors, then the superblock tag, which covers S up to
//   itself and names where the tree tag lies (next=);
//   the directories and path tables, then the tree tag, covering S up to itself and naming
//   the session tag;
//   the file data, then the checksum array (the MD5 of S up to the array, then the MD5 of
//   that entry), then the session tag, covering S up to itself.
// Each tag line ends with self=, the MD5 of the line up to the last digit of md5=.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/checksum_tags.h"
#include "platform/md5.h"

namespace platform {
struct Thread;
}

namespace ortolan {

using platform::ChecksumTag;
using platform::checksum_tag_line;
using platform::Md5;
using platform::md5_hex;
using platform::parse_checksum_tag;
using platform::TagKind;

// The checksum array's block: the MD5 of the session up to it, then the MD5 of that entry.
void checksum_array_block(const uint8_t session_md5[16], uint8_t block[2048]);

// The attribute that tells a reader where the checksum array lies ("isofs.ca": the range
// start, the array's block, 2 entries of 16 bytes, MD5), as the component area of an AL
// system-use entry; and the ER entry announcing AL entries. Both go into the root's "."
// record of a hierarchy that carries Rock Ridge.
std::vector<uint8_t> checksum_array_attribute_entry(uint32_t range_start, uint32_t array_block);
std::vector<uint8_t> attribute_extension_entry();
// Bytes of both entries together, and both written to `out`: the ER entry, then the AL
// entry of the array at `array_block` for a session starting at `range_start`.
uint32_t checksum_attribute_entries_size();
void put_checksum_attribute_entries(uint8_t* out, uint32_t range_start, uint32_t array_block);

// One MD5 for each run of this many blocks, kept for a read-back after a burn.
constexpr uint32_t RANGE_BLOCKS = 32;
using RangeDigest = std::array<uint8_t, 16>;

// Hashes the image on a thread of its own while the producer goes on: the producer hands
// each piece on with feed() and leaves its bytes alone until wait_for(ticket) has returned.
// With ranges, the MD5 of the whole and those of the ranges are taken on two threads, each
// going through the pieces in order. Without a thread it hashes at once in feed().
class StreamHasher {
 public:
  // `ranges`: also keep one MD5 per RANGE_BLOCKS blocks from the first byte fed.
  explicit StreamHasher(bool ranges);
  ~StreamHasher();
  StreamHasher(const StreamHasher&) = delete;
  StreamHasher& operator=(const StreamHasher&) = delete;

  // Hashes `length` bytes at `data` after those fed before; returns its ticket.
  uint64_t feed(const uint8_t* data, size_t length);
  // Returns once the piece with `ticket` (and all before it) is hashed; 0 returns at once.
  void wait_for(uint64_t ticket);
  // The MD5 of everything fed so far; waits for the whole's MD5 alone, not for the ranges.
  void digest(uint8_t out[16]);
  // The per-range digests, the last (shorter) run included; once everything is fed.
  std::vector<RangeDigest> take_ranges();

 private:
  enum Part { WHOLE = 1, RANGES = 2 };
  struct Piece {
    const uint8_t* data;
    size_t length;
  };
  struct Worker {
    StreamHasher* owner = nullptr;
    int parts = 0;
    uint64_t done = 0;  // pieces this worker has hashed
    platform::Thread* thread = nullptr;
  };
  static void run(void* worker);
  void serve(Worker& worker);
  void hash(int parts, const uint8_t* data, size_t length);
  // Pieces every worker has hashed; under lock_.
  uint64_t all_done() const;
  void stop_workers();

  Md5 whole_;
  bool ranges_wanted_;
  Md5 range_;
  uint64_t range_bytes_ = 0;
  std::vector<RangeDigest> ranges_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;  // pieces from ticket dropped_ + 1 on
  uint64_t fed_ = 0, dropped_ = 0;
  bool ending_ = false;
  Worker workers_[2];
  int worker_count_ = 0;
};

// The MD5 of each run of RANGE_BLOCKS blocks read back, on threads of their own: the reader
// hands run n on with feed() out of buffer n % slots() and refills that buffer with run
// n + slots() only after wait_for(n); without threads the MD5 is taken at once in feed().
class RangeHasherPool {
 public:
  // For `ranges` runs; `threads` at most (at least one is tried).
  RangeHasherPool(size_t ranges, unsigned threads);
  ~RangeHasherPool();
  RangeHasherPool(const RangeHasherPool&) = delete;
  RangeHasherPool& operator=(const RangeHasherPool&) = delete;

  // The buffers the reader may have in flight at once.
  size_t slots() const { return slots_; }
  // Takes the MD5 of `length` bytes at `data` as run `range`; runs are fed in order, the
  // bytes left alone until wait_for(range) has returned.
  void feed(size_t range, const uint8_t* data, size_t length);
  // Returns once run `range` is hashed.
  void wait_for(size_t range);
  // The digests of the runs, once every run fed is hashed (those not fed are zeros).
  std::vector<RangeDigest> take();

 private:
  struct Job {
    size_t range;
    const uint8_t* data;
    size_t length;
  };
  static void run(void* self);
  void serve();

  std::vector<RangeDigest> digests_;
  std::vector<uint8_t> done_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t fed_ = 0, hashed_ = 0;
  bool ending_ = false;
  std::vector<platform::Thread*> threads_;
  size_t slots_ = 1;
};

}  // namespace ortolan
