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
  // The 64 steps written out (RFC 1321's rounds), so that every shift and index is a
  // constant. The steps form one chain, each needing the word the step before produced
  // (x below), so its speed is the length of that chain: each step adds the message word
  // and constant to w first and takes the parts of f that do not involve x before x is
  // there. G's two terms have no bit in common, so their sum is their OR: the term without
  // x is added ahead, leaving one AND on the chain where the written-out G has three steps.
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define H(x, y, z) ((x) ^ ((y) ^ (z)))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
#define STEP(f, w, x, y, z, message, shift, constant) \
  w = x + rotate(w + ((message) + (constant)) + f(x, y, z), shift)
#define STEP_G(w, x, y, z, message, shift, constant) \
  w = x + rotate(w + ((message) + (constant)) + ((y) & ~(z)) + ((x) & (z)), shift)
  STEP(F, a, b, c, d, m[0], 7, K[0]);
  STEP(F, d, a, b, c, m[1], 12, K[1]);
  STEP(F, c, d, a, b, m[2], 17, K[2]);
  STEP(F, b, c, d, a, m[3], 22, K[3]);
  STEP(F, a, b, c, d, m[4], 7, K[4]);
  STEP(F, d, a, b, c, m[5], 12, K[5]);
  STEP(F, c, d, a, b, m[6], 17, K[6]);
  STEP(F, b, c, d, a, m[7], 22, K[7]);
  STEP(F, a, b, c, d, m[8], 7, K[8]);
  STEP(F, d, a, b, c, m[9], 12, K[9]);
  STEP(F, c, d, a, b, m[10], 17, K[10]);
  STEP(F, b, c, d, a, m[11], 22, K[11]);
  STEP(F, a, b, c, d, m[12], 7, K[12]);
  STEP(F, d, a, b, c, m[13], 12, K[13]);
  STEP(F, c, d, a, b, m[14], 17, K[14]);
  STEP(F, b, c, d, a, m[15], 22, K[15]);
  STEP_G(a, b, c, d, m[1], 5, K[16]);
  STEP_G(d, a, b, c, m[6], 9, K[17]);
  STEP_G(c, d, a, b, m[11], 14, K[18]);
  STEP_G(b, c, d, a, m[0], 20, K[19]);
  STEP_G(a, b, c, d, m[5], 5, K[20]);
  STEP_G(d, a, b, c, m[10], 9, K[21]);
  STEP_G(c, d, a, b, m[15], 14, K[22]);
  STEP_G(b, c, d, a, m[4], 20, K[23]);
  STEP_G(a, b, c, d, m[9], 5, K[24]);
  STEP_G(d, a, b, c, m[14], 9, K[25]);
  STEP_G(c, d, a, b, m[3], 14, K[26]);
  STEP_G(b, c, d, a, m[8], 20, K[27]);
  STEP_G(a, b, c, d, m[13], 5, K[28]);
  STEP_G(d, a, b, c, m[2], 9, K[29]);
  STEP_G(c, d, a, b, m[7], 14, K[30]);
  STEP_G(b, c, d, a, m[12], 20, K[31]);
  STEP(H, a, b, c, d, m[5], 4, K[32]);
  STEP(H, d, a, b, c, m[8], 11, K[33]);
  STEP(H, c, d, a, b, m[11], 16, K[34]);
  STEP(H, b, c, d, a, m[14], 23, K[35]);
  STEP(H, a, b, c, d, m[1], 4, K[36]);
  STEP(H, d, a, b, c, m[4], 11, K[37]);
  STEP(H, c, d, a, b, m[7], 16, K[38]);
  STEP(H, b, c, d, a, m[10], 23, K[39]);
  STEP(H, a, b, c, d, m[13], 4, K[40]);
  STEP(H, d, a, b, c, m[0], 11, K[41]);
  STEP(H, c, d, a, b, m[3], 16, K[42]);
  STEP(H, b, c, d, a, m[6], 23, K[43]);
  STEP(H, a, b, c, d, m[9], 4, K[44]);
  STEP(H, d, a, b, c, m[12], 11, K[45]);
  STEP(H, c, d, a, b, m[15], 16, K[46]);
  STEP(H, b, c, d, a, m[2], 23, K[47]);
  STEP(I, a, b, c, d, m[0], 6, K[48]);
  STEP(I, d, a, b, c, m[7], 10, K[49]);
  STEP(I, c, d, a, b, m[14], 15, K[50]);
  STEP(I, b, c, d, a, m[5], 21, K[51]);
  STEP(I, a, b, c, d, m[12], 6, K[52]);
  STEP(I, d, a, b, c, m[3], 10, K[53]);
  STEP(I, c, d, a, b, m[10], 15, K[54]);
  STEP(I, b, c, d, a, m[1], 21, K[55]);
  STEP(I, a, b, c, d, m[8], 6, K[56]);
  STEP(I, d, a, b, c, m[15], 10, K[57]);
  STEP(I, c, d, a, b, m[6], 15, K[58]);
  STEP(I, b, c, d, a, m[13], 21, K[59]);
  STEP(I, a, b, c, d, m[4], 6, K[60]);
  STEP(I, d, a, b, c, m[11], 10, K[61]);
  STEP(I, c, d, a, b, m[2], 15, K[62]);
  STEP(I, b, c, d, a, m[9], 21, K[63]);
#undef STEP
#undef I
#undef H
#undef STEP_G
#undef F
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
