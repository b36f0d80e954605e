#include "platform/md5.h"

#include <bit>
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
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(m, data, sizeof m);
  } else {
    for (int i = 0; i < 16; ++i) m[i] = little(data + 4 * i);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // The 64 steps written out (RFC 1321's rounds), so that every shift and index is a
  // constant. Each step waits for the one before it (x is its result): the message word
  // and the constant are added first, and each round's function is written so that as
  // little of it as possible waits for x. In round 2, G(x, y, z) = (x & z) | (y & ~z) is
  // added as its two halves, which share no bit; y & ~z does not need x.
#define F_STEP(w, x, y, z, message, shift, constant) \
  w += (message) + (constant);                      \
  w += ((y ^ z) & x) ^ z;                            \
  w = rotate(w, shift) + x
#define G_STEP(w, x, y, z, message, shift, constant) \
  w += (message) + (constant);                      \
  w += y & ~z;                                       \
  w += x & z;                                        \
  w = rotate(w, shift) + x
#define H_STEP(w, x, y, z, message, shift, constant) \
  w += (message) + (constant);                      \
  w += (y ^ z) ^ x;                                  \
  w = rotate(w, shift) + x
#define I_STEP(w, x, y, z, message, shift, constant) \
  w += (message) + (constant);                      \
  w += (x | ~z) ^ y;                                 \
  w = rotate(w, shift) + x
  F_STEP(a, b, c, d, m[0], 7, K[0]);
  F_STEP(d, a, b, c, m[1], 12, K[1]);
  F_STEP(c, d, a, b, m[2], 17, K[2]);
  F_STEP(b, c, d, a, m[3], 22, K[3]);
  F_STEP(a, b, c, d, m[4], 7, K[4]);
  F_STEP(d, a, b, c, m[5], 12, K[5]);
  F_STEP(c, d, a, b, m[6], 17, K[6]);
  F_STEP(b, c, d, a, m[7], 22, K[7]);
  F_STEP(a, b, c, d, m[8], 7, K[8]);
  F_STEP(d, a, b, c, m[9], 12, K[9]);
  F_STEP(c, d, a, b, m[10], 17, K[10]);
  F_STEP(b, c, d, a, m[11], 22, K[11]);
  F_STEP(a, b, c, d, m[12], 7, K[12]);
  F_STEP(d, a, b, c, m[13], 12, K[13]);
  F_STEP(c, d, a, b, m[14], 17, K[14]);
  F_STEP(b, c, d, a, m[15], 22, K[15]);
  G_STEP(a, b, c, d, m[1], 5, K[16]);
  G_STEP(d, a, b, c, m[6], 9, K[17]);
  G_STEP(c, d, a, b, m[11], 14, K[18]);
  G_STEP(b, c, d, a, m[0], 20, K[19]);
  G_STEP(a, b, c, d, m[5], 5, K[20]);
  G_STEP(d, a, b, c, m[10], 9, K[21]);
  G_STEP(c, d, a, b, m[15], 14, K[22]);
  G_STEP(b, c, d, a, m[4], 20, K[23]);
  G_STEP(a, b, c, d, m[9], 5, K[24]);
  G_STEP(d, a, b, c, m[14], 9, K[25]);
  G_STEP(c, d, a, b, m[3], 14, K[26]);
  G_STEP(b, c, d, a, m[8], 20, K[27]);
  G_STEP(a, b, c, d, m[13], 5, K[28]);
  G_STEP(d, a, b, c, m[2], 9, K[29]);
  G_STEP(c, d, a, b, m[7], 14, K[30]);
  G_STEP(b, c, d, a, m[12], 20, K[31]);
  H_STEP(a, b, c, d, m[5], 4, K[32]);
  H_STEP(d, a, b, c, m[8], 11, K[33]);
  H_STEP(c, d, a, b, m[11], 16, K[34]);
  H_STEP(b, c, d, a, m[14], 23, K[35]);
  H_STEP(a, b, c, d, m[1], 4, K[36]);
  H_STEP(d, a, b, c, m[4], 11, K[37]);
  H_STEP(c, d, a, b, m[7], 16, K[38]);
  H_STEP(b, c, d, a, m[10], 23, K[39]);
  H_STEP(a, b, c, d, m[13], 4, K[40]);
  H_STEP(d, a, b, c, m[0], 11, K[41]);
  H_STEP(c, d, a, b, m[3], 16, K[42]);
  H_STEP(b, c, d, a, m[6], 23, K[43]);
  H_STEP(a, b, c, d, m[9], 4, K[44]);
  H_STEP(d, a, b, c, m[12], 11, K[45]);
  H_STEP(c, d, a, b, m[15], 16, K[46]);
  H_STEP(b, c, d, a, m[2], 23, K[47]);
  I_STEP(a, b, c, d, m[0], 6, K[48]);
  I_STEP(d, a, b, c, m[7], 10, K[49]);
  I_STEP(c, d, a, b, m[14], 15, K[50]);
  I_STEP(b, c, d, a, m[5], 21, K[51]);
  I_STEP(a, b, c, d, m[12], 6, K[52]);
  I_STEP(d, a, b, c, m[3], 10, K[53]);
  I_STEP(c, d, a, b, m[10], 15, K[54]);
  I_STEP(b, c, d, a, m[1], 21, K[55]);
  I_STEP(a, b, c, d, m[8], 6, K[56]);
  I_STEP(d, a, b, c, m[15], 10, K[57]);
  I_STEP(c, d, a, b, m[6], 15, K[58]);
  I_STEP(b, c, d, a, m[13], 21, K[59]);
  I_STEP(a, b, c, d, m[4], 6, K[60]);
  I_STEP(d, a, b, c, m[11], 10, K[61]);
  I_STEP(c, d, a, b, m[2], 15, K[62]);
  I_STEP(b, c, d, a, m[9], 21, K[63]);
#undef I_STEP
#undef H_STEP
#undef G_STEP
#undef F_STEP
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
