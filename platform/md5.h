// MD5 (RFC 1321): the digest session checksums record and readers compare. Here, rather
// than with the image code, because the host checks sessions too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class Md5 {
 public:
  Md5() { reset(); }
  void reset();
  void update(const void* data, size_t length);
  // The digest of everything given so far; the state is left as it was, so more may follow.
  void digest(uint8_t out[16]) const;
  // The digest as 32 lower-case hex digits.
  std::string hex() const;

 private:
  void block(const uint8_t* data);
  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes given
  uint8_t buffer_[64];
};

// 32 lower-case hex digits of a digest.
std::string md5_hex(const uint8_t digest[16]);

}  // namespace platform
