/*
 * Builds the checksum array block and the two attribute entries that lead a reader to it, and
 * computes the MD5s of an image as it is written or read back. Both hashers queue pointers, not
 * copies, to threads that take pieces under one lock, hash outside it and then report progress
 * through one condition variable. The stream hasher's workers go through the same queue in order,
 * because an MD5 depends on the order of its bytes; the pool's threads take separate runs in
 * whatever order they get to them. Where no thread starts, feeding does the hashing itself.
 */
#include "iso/session_checksums.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/threads.h"

namespace ortolan {

// Bytes 0 to 15 take the session's MD5 and bytes 16 to 31 the MD5 of those 16 bytes, so the entry
// can be checked by itself; the rest stays zero.
void checksum_array_block(const uint8_t session_md5[16], uint8_t block[2048]) {
  std::memset(block, 0, 2048);
  std::memcpy(block, session_md5, 16);
  Md5 entries;
  entries.update(session_md5, 16);
  entries.digest(block + 16);
}

std::vector<uint8_t> checksum_array_attribute_entry(uint32_t range_start, uint32_t array_block) {
  // Name "isofs.ca" in the short form (0x04 stands for "isofs."), then the value: four
  // numbers of 4 bytes each after their length byte, and the algorithm's name.
  constexpr size_t VALUE = 4 * 5 + 3;
  // Entry header, head of the name component, its three bytes, head of the value, and the value: 5
  // + 2 + 3 + 2 + 23 = 35 bytes. SIZE and VALUE are stored in single bytes of the head.
  constexpr size_t SIZE = 5 + 2 + 3 + 2 + VALUE;
  std::vector<uint8_t> entry(SIZE, 0);
  uint8_t* at = entry.data();
  const uint8_t head[] = {'A', 'L', SIZE, 1, 0, 0, 3, 0x04, 'c', 'a', 0, VALUE};
  std::memcpy(at, head, sizeof head);
  at += sizeof head;
  const uint32_t numbers[] = {range_start, array_block, 2, 16};
  for (const uint32_t number : numbers) {
    *at++ = 4;
    // Highest byte first: the entry count 2 is stored as 4, 0, 0, 0, 2.
    for (int shift = 24; shift >= 0; shift -= 8) *at++ = static_cast<uint8_t>(number >> shift);
  }
  std::memcpy(at, "MD5", 3);
  return entry;
}

std::vector<uint8_t> attribute_extension_entry() {
  static const char ID[] = "AAIP_0200";
  static const char DESCRIPTION[] =
      "AL PROVIDES VIA AAIP 2.0 SUPPORT FOR ARBITRARY FILE ATTRIBUTES IN ISO 9660 IMAGES";
  static const char SOURCE[] = "PLEASE CONTACT THE LIBBURNIA PROJECT VIA LIBBURNIA-PROJECT.ORG";
  // The lengths leave out the terminating NUL, which is not recorded.
  constexpr size_t ID_LENGTH = sizeof ID - 1, DESCRIPTION_LENGTH = sizeof DESCRIPTION - 1,
                   SOURCE_LENGTH = sizeof SOURCE - 1;
  constexpr size_t SIZE = 8 + ID_LENGTH + DESCRIPTION_LENGTH + SOURCE_LENGTH;
  // The entry states its own length in one byte; it is now 8 + 9 + 81 + 62 = 160.
  static_assert(SIZE <= 255);
  std::vector<uint8_t> entry(SIZE, 0);
  const uint8_t head[] = {'E', 'R', SIZE, 1, ID_LENGTH, DESCRIPTION_LENGTH, SOURCE_LENGTH, 1};
  std::memcpy(entry.data(), head, sizeof head);
  std::memcpy(entry.data() + 8, ID, ID_LENGTH);
  std::memcpy(entry.data() + 8 + ID_LENGTH, DESCRIPTION, DESCRIPTION_LENGTH);
  std::memcpy(entry.data() + 8 + ID_LENGTH + DESCRIPTION_LENGTH, SOURCE, SOURCE_LENGTH);
  return entry;
}

uint32_t checksum_attribute_entries_size() {
  // Neither number passed changes the size, so zeros do for measuring: 160 + 35 = 195 bytes.
  static const uint32_t size = static_cast<uint32_t>(attribute_extension_entry().size() +
                                                     checksum_array_attribute_entry(0, 0).size());
  return size;
}

// The caller provides checksum_attribute_entries_size() bytes at `out`.
void put_checksum_attribute_entries(uint8_t* out, uint32_t range_start, uint32_t array_block) {
  const std::vector<uint8_t> extension = attribute_extension_entry();
  const std::vector<uint8_t> array = checksum_array_attribute_entry(range_start, array_block);
  std::memcpy(out, extension.data(), extension.size());
  std::memcpy(out + extension.size(), array.data(), array.size());
}

StreamHasher::StreamHasher(bool ranges) : ranges_wanted_(ranges) {
  for (Worker& worker : workers_) worker.owner = this;
  // Ranges on a thread of their own first: whether it started decides the other's work.
  if (ranges) {
    workers_[1].parts = RANGES;
    workers_[1].thread = platform::thread_start(&StreamHasher::run, &workers_[1]);
  }
  const bool ranges_apart = workers_[1].thread != nullptr;
  workers_[0].parts = ranges && !ranges_apart ? WHOLE | RANGES : WHOLE;
  workers_[0].thread = platform::thread_start(&StreamHasher::run, &workers_[0]);
  if (workers_[0].thread == nullptr) {
    stop_workers();  // no thread for the whole: everything is hashed in feed()
    return;
  }
  // Published under the lock because running workers read the count in all_done(). Nothing can be
  // fed before the constructor returns, so they only sleep until then.
  const std::lock_guard<std::mutex> hold(lock_);
  worker_count_ = ranges_apart ? 2 : 1;
}

StreamHasher::~StreamHasher() { stop_workers(); }

void StreamHasher::stop_workers() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock, so that a worker about to sleep cannot miss the change. Workers still
    // finish the queue first, so fed bytes must stay valid until they have been joined.
    ending_ = true;
  }
  changed_.notify_all();
  for (Worker& worker : workers_) {
    platform::thread_join(worker.thread);
    worker.thread = nullptr;
  }
  // Cleared only after the joins: with a count of 0, all_done() returns fed_, and a worker still
  // draining the queue would drop pieces the other one needs.
  worker_count_ = 0;  // every thread has ended
}

void StreamHasher::run(void* worker) {
  Worker& self = *static_cast<Worker*>(worker);
  self.owner->serve(self);
}

uint64_t StreamHasher::all_done() const {
  uint64_t done = fed_;
  for (int i = 0; i < worker_count_; ++i) done = std::min(done, workers_[i].done);
  return done;
}

void StreamHasher::serve(Worker& worker) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || worker.done < fed_; });
    if (worker.done == fed_) return;  // ending, and nothing left to hash
    // The queue's front is piece number dropped_, counted from 0: with 5 dropped and 7 done, the
    // next piece is queue_[2].
    const Piece piece = queue_[static_cast<size_t>(worker.done - dropped_)];
    hold.unlock();
    hash(worker.parts, piece.data, piece.length);
    hold.lock();
    ++worker.done;
    // A piece leaves the queue once the slower worker has hashed it too.
    for (const uint64_t done = all_done(); dropped_ < done; ++dropped_) queue_.pop_front();
    changed_.notify_all();
  }
}

// Runs without the lock: whole_ and the range state are each updated by one thread only.
void StreamHasher::hash(int parts, const uint8_t* data, size_t length) {
  if (parts & WHOLE) whole_.update(data, length);
  if (!(parts & RANGES) || !ranges_wanted_) return;
  constexpr uint64_t RANGE_BYTES = uint64_t{RANGE_BLOCKS} * 2048;
  while (length > 0) {
    // Pieces need not match ranges of 65536 bytes: with 60000 bytes in the range, a piece of 10000
    // gives 5536 to finish it and 4464 to start the next.
    const uint64_t room = RANGE_BYTES - range_bytes_;
    const size_t piece = length < room ? length : static_cast<size_t>(room);
    range_.update(data, piece);
    range_bytes_ += piece;
    data += piece;
    length -= piece;
    if (range_bytes_ == RANGE_BYTES) {
      RangeDigest digest;
      range_.digest(digest.data());
      ranges_.push_back(digest);
      range_.reset();
      range_bytes_ = 0;
    }
  }
}

uint64_t StreamHasher::feed(const uint8_t* data, size_t length) {
  if (worker_count_ == 0) {
    hash(WHOLE | RANGES, data, length);
    // Ticket 0 means the bytes are hashed already; queued pieces count from 1.
    return 0;
  }
  uint64_t ticket;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back({data, length});
    ticket = ++fed_;
  }
  changed_.notify_all();
  return ticket;
}

void StreamHasher::wait_for(uint64_t ticket) {
  if (worker_count_ == 0 || ticket == 0) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return all_done() >= ticket; });
}

void StreamHasher::digest(uint8_t out[16]) {
  if (worker_count_ > 0) {
    // Only the whole's own worker is waited for: the one taking the ranges may lag behind.
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return workers_[0].done >= fed_; });
  }
  whole_.digest(out);
}

std::vector<RangeDigest> StreamHasher::take_ranges() {
  uint64_t all;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    all = fed_;
  }
  wait_for(all);
  // A stream ending exactly on a range boundary adds no digest here, and one without bytes gives
  // an empty list.
  if (range_bytes_ > 0) {
    RangeDigest last;
    range_.digest(last.data());
    ranges_.push_back(last);
    range_.reset();
    range_bytes_ = 0;
  }
  return std::move(ranges_);
}

RangeHasherPool::RangeHasherPool(size_t ranges, unsigned threads)
    : digests_(ranges), done_(ranges, 0) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
    platform::Thread* thread = platform::thread_start(&RangeHasherPool::run, this);
    if (thread == nullptr) break;
    threads_.push_back(thread);
  }
  // One buffer being read while each thread hashes one, and one waiting.
  slots_ = threads_.empty() ? 1 : threads_.size() + 2;
}

RangeHasherPool::~RangeHasherPool() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  for (platform::Thread* thread : threads_) platform::thread_join(thread);
}

void RangeHasherPool::run(void* self) { static_cast<RangeHasherPool*>(self)->serve(); }

void RangeHasherPool::serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, and nothing left to hash
    const Job job = jobs_.front();
    jobs_.pop_front();
    hold.unlock();
    Md5 md5;
    md5.update(job.data, job.length);
    // Written outside the lock: each run has its own element, and the vector is never resized
    // while threads run. Setting done_ under the lock afterwards makes the digest visible to the
    // waiting reader.
    md5.digest(digests_[job.range].data());
    hold.lock();
    done_[job.range] = 1;
    ++hashed_;
    changed_.notify_all();
  }
}

void RangeHasherPool::feed(size_t range, const uint8_t* data, size_t length) {
  if (threads_.empty()) {
    Md5 md5;
    md5.update(data, length);
    md5.digest(digests_[range].data());
    done_[range] = 1;
    ++fed_;
    ++hashed_;
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back({range, data, length});
    ++fed_;
  }
  // One job needs one thread. The reader waits on the same condition variable, so feeding must not
  // go on while another thread sits in wait_for() or take(), which could swallow the wake-up.
  changed_.notify_one();
}

// The run must have been fed, or this never returns.
void RangeHasherPool::wait_for(size_t range) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return done_[range] != 0; });
}

std::vector<RangeDigest> RangeHasherPool::take() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return hashed_ == fed_; });
  // The digests are moved out, so nothing may be fed after this.
  return std::move(digests_);
}

}  // namespace ortolan
