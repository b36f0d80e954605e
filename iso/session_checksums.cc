#include "iso/session_checksums.h"

#include <cstdio>
#include <cstring>

#include "platform/threads.h"

namespace ortolan {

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
  constexpr size_t SIZE = 5 + 2 + 3 + 2 + VALUE;
  std::vector<uint8_t> entry(SIZE, 0);
  uint8_t* at = entry.data();
  const uint8_t head[] = {'A', 'L', SIZE, 1, 0, 0, 3, 0x04, 'c', 'a', 0, VALUE};
  std::memcpy(at, head, sizeof head);
  at += sizeof head;
  const uint32_t numbers[] = {range_start, array_block, 2, 16};
  for (const uint32_t number : numbers) {
    *at++ = 4;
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
  constexpr size_t ID_LENGTH = sizeof ID - 1, DESCRIPTION_LENGTH = sizeof DESCRIPTION - 1,
                   SOURCE_LENGTH = sizeof SOURCE - 1;
  constexpr size_t SIZE = 8 + ID_LENGTH + DESCRIPTION_LENGTH + SOURCE_LENGTH;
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
  static const uint32_t size = static_cast<uint32_t>(attribute_extension_entry().size() +
                                                     checksum_array_attribute_entry(0, 0).size());
  return size;
}

void put_checksum_attribute_entries(uint8_t* out, uint32_t range_start, uint32_t array_block) {
  const std::vector<uint8_t> extension = attribute_extension_entry();
  const std::vector<uint8_t> array = checksum_array_attribute_entry(range_start, array_block);
  std::memcpy(out, extension.data(), extension.size());
  std::memcpy(out + extension.size(), array.data(), array.size());
}

StreamHasher::StreamHasher(bool ranges) : ranges_wanted_(ranges) {
  thread_ = platform::thread_start(&StreamHasher::run, this);
}

StreamHasher::~StreamHasher() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  platform::thread_join(thread_);
}

void StreamHasher::run(void* self) { static_cast<StreamHasher*>(self)->serve(); }

void StreamHasher::serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // ending, and nothing left to hash
    const Piece piece = queue_.front();
    hold.unlock();
    hash(piece.data, piece.length);
    hold.lock();
    queue_.pop_front();
    ++done_;
    changed_.notify_all();
  }
}

void StreamHasher::hash(const uint8_t* data, size_t length) {
  whole_.update(data, length);
  if (!ranges_wanted_) return;
  constexpr uint64_t RANGE_BYTES = uint64_t{RANGE_BLOCKS} * 2048;
  while (length > 0) {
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
  if (thread_ == nullptr) {
    hash(data, length);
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
  if (thread_ == nullptr || ticket == 0) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return done_ >= ticket; });
}

void StreamHasher::digest(uint8_t out[16]) {
  uint64_t all;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    all = fed_;
  }
  wait_for(all);
  whole_.digest(out);
}

std::vector<RangeDigest> StreamHasher::take_ranges() {
  uint8_t ignored[16];
  digest(ignored);  // waits for everything fed
  if (range_bytes_ > 0) {
    RangeDigest last;
    range_.digest(last.data());
    ranges_.push_back(last);
    range_.reset();
    range_bytes_ = 0;
  }
  return std::move(ranges_);
}

}  // namespace ortolan
