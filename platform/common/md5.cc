#include "platform/md5.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

constexpr int SHIFT[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t little(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

void Md5::reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  length_ = 0;
}

void Md5::block(const uint8_t* data) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = little(data + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // The four rounds, each over its own function and message order.
  const auto step = [&](uint32_t f, int i, int g) {
    const uint32_t next = b + rotate(a + f + K[i] + m[g], SHIFT[i / 16][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  };
  for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i);
  for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) % 16);
  for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) % 16);
  for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) % 16);
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::update(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t held = static_cast<size_t>(length_ % 64);
  length_ += length;
  if (held > 0) {
    const size_t take = length < 64 - held ? length : 64 - held;
    std::memcpy(buffer_ + held, bytes, take);
    held += take;
    bytes += take;
    length -= take;
    if (held < 64) return;
    block(buffer_);
  }
  for (; length >= 64; bytes += 64, length -= 64) block(bytes);
  std::memcpy(buffer_, bytes, length);
}

void Md5::digest(uint8_t out[16]) const {
  Md5 copy = *this;
  const uint64_t bits = length_ * 8;
  const uint8_t pad = 0x80;
  copy.update(&pad, 1);
  const uint8_t zero[64] = {};
  const size_t held = static_cast<size_t>(copy.length_ % 64);
  copy.update(zero, held <= 56 ? 56 - held : 120 - held);
  uint8_t length_bytes[8];
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  copy.update(length_bytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(copy.state_[i] >> (8 * j));
  }
}

std::string Md5::hex() const {
  uint8_t out[16];
  digest(out);
  return md5_hex(out);
}

std::string md5_hex(const uint8_t digest[16]) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = DIGITS[digest[i] >> 4];
    text[2 * i + 1] = DIGITS[digest[i] & 15];
  }
  return text;
}

}  // namespace platform
