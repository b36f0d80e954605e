// A disc in memory as a sector source: one closed session of one track from block 0, its
// blocks served from a byte string from a given block on (the blocks before it read as
// zeros, the last one completed with zeros); blocks beyond it cannot be read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "iso/sector_source.h"

namespace ortolan::test_support {

class MemorySectors final : public SectorSource {
 public:
  static constexpr uint32_t BLOCK = 2048;

  MemorySectors(const uint8_t* data, size_t size, uint32_t first_served)
      : data_(data), size_(size), first_(first_served) {}

  // Blocks on the disc: up to the last one served.
  uint32_t blocks() const { return first_ + static_cast<uint32_t>((size_ + BLOCK - 1) / BLOCK); }

  int32_t access() override { return 0; }
  bool last_session_left_open() override { return false; }
  bool last_session(DiscSession* session) override { return this->session(1, session); }
  bool session(uint32_t number, DiscSession* session) override {
    if (number != 1) return false;
    *session = DiscSession{1, 0, blocks(), 1};
    return true;
  }
  bool read(uint32_t lba, uint32_t count, uint8_t* into) override {
    if (uint64_t{lba} + count > blocks()) return false;
    std::memset(into, 0, size_t{count} * BLOCK);
    for (uint32_t i = 0; i < count; ++i) {
      if (lba + i < first_) continue;
      const size_t from = size_t{lba + i - first_} * BLOCK;
      std::memcpy(into + size_t{i} * BLOCK, data_ + from, std::min<size_t>(BLOCK, size_ - from));
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint32_t first_;
};

}  // namespace ortolan::test_support
