// Code page: UTF-8 decoding that accepts only the shortest form of each scalar value, so that
// every byte string has exactly one reading, and UTF-16 encoding with surrogate pairs; the
// console text's counting, on top of each system's own oem_decode.
#include "platform/codepage.h"

#include <algorithm>

namespace platform {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Counting over a decoder (utf8_decode or oem_decode): characters in the text, the byte
// offset of one of them, and whether every byte belongs to a character. A bad byte decodes
// as U+FFFD of length 1; U+FFFD itself, where the code page has it, takes more bytes.
using Decoder = char32_t (*)(std::string_view, size_t*);

// An ASCII byte at a character's start is a character of its own in either: it is
// counted without decoding.
bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Whether every byte is ASCII, as in most texts: then each byte is a character. The test
// has no early exit, so that the compiler can take the bytes many at a time.
bool all_ascii(std::string_view text) {
  unsigned char high_bits = 0;
  for (const char byte : text) high_bits |= static_cast<unsigned char>(byte);
  return high_bits < 0x80;
}

size_t count_characters(std::string_view text, Decoder decode) {
  if (all_ascii(text)) return text.size();
  size_t count = 0;
  size_t length = 0;
  for (size_t at = 0; at < text.size(); at += length) {
    if (is_ascii(text[at])) {
      length = 1;
    } else {
      decode(text.substr(at), &length);
    }
    ++count;
  }
  return count;
}

size_t character_offset(std::string_view text, size_t index, Decoder decode) {
  if (all_ascii(text)) return std::min(index, text.size());
  size_t at = 0;
  size_t length = 0;
  for (size_t i = 0; i < index && at < text.size(); ++i) {
    if (is_ascii(text[at])) {
      length = 1;
    } else {
      decode(text.substr(at), &length);
    }
    at += length;
  }
  return at;
}

bool every_byte_decodes(std::string_view text, Decoder decode) {
  if (all_ascii(text)) return true;
  size_t length = 0;
  for (size_t at = 0; at < text.size(); at += length) {
    if (decode(text.substr(at), &length) == REPLACEMENT && length == 1) return false;
  }
  return true;
}

}  // namespace

char32_t utf8_decode(std::string_view text, size_t* length) {
  if (text.empty()) {
    *length = 0;
    return 0;
  }
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  *length = 1;
  if (lead < 0x80) return lead;

  size_t needed;
  char32_t value;
  char32_t smallest;  // below this the sequence is an overlong form
  if ((lead & 0xE0) == 0xC0) {
    needed = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    needed = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    needed = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return REPLACEMENT;  // a continuation byte or 0xF8..0xFF
  }
  if (text.size() < needed) return REPLACEMENT;
  for (size_t i = 1; i < needed; ++i) {
    if (!is_continuation(byte(i))) return REPLACEMENT;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return REPLACEMENT;
  }
  *length = needed;
  return value;
}

std::u16string utf8_to_ucs2(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t length = 0;
  for (size_t at = 0; at < text.size(); at += length) {
    if (is_ascii(text[at])) {
      out.push_back(static_cast<char16_t>(text[at]));
      length = 1;
      continue;
    }
    const char32_t c = utf8_decode(text.substr(at), &length);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string ucs2_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      append_utf8(&out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(&out, REPLACEMENT);  // a surrogate without its partner
    } else {
      append_utf8(&out, unit);
    }
  }
  return out;
}

bool utf8_valid(std::string_view text) {
  return every_byte_decodes(text, utf8_decode);
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char byte : text) append_utf8(&out, static_cast<unsigned char>(byte));
  return out;
}

size_t utf8_length(std::string_view text) {
  return count_characters(text, utf8_decode);
}

size_t utf8_offset(std::string_view text, size_t index) {
  return character_offset(text, index, utf8_decode);
}

size_t oem_length(std::string_view text) {
  return count_characters(text, oem_decode);
}

size_t oem_offset(std::string_view text, size_t index) {
  return character_offset(text, index, oem_decode);
}

bool oem_valid(std::string_view text) {
  return every_byte_decodes(text, oem_decode);
}

}  // namespace platform
