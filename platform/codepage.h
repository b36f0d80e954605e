// Code page: the console's texts are UTF-8; names pass to and from 16-bit Unicode units.
// Characters beyond U+FFFF take two units (a surrogate pair); a byte sequence that is not
// UTF-8 converts to U+FFFD, one per bad byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string utf8_to_ucs2(std::string_view text);
std::string ucs2_to_utf8(std::u16string_view text);

// Number of characters (code points) in UTF-8 text; a bad byte counts as one character.
size_t utf8_length(std::string_view text);

// Whether `text` is wholly UTF-8 (each character in its shortest form, no surrogates,
// nothing beyond U+10FFFF, nothing cut short).
bool utf8_valid(std::string_view text);

// `text` read as Latin-1 (ISO 8859-1: each byte the character of the same number), in UTF-8.
std::string latin1_to_utf8(std::string_view text);

// Byte offset of the start of character `index` of UTF-8 text (text.size() past the end).
size_t utf8_offset(std::string_view text, size_t index);

// The character at the start of UTF-8 text; *length receives its bytes (1..4). A bad byte
// (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short) is U+FFFD of
// length 1. Empty text gives 0 of length 0.
char32_t utf8_decode(std::string_view text, size_t* length);

}  // namespace platform
