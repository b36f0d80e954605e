// Code pages. The console's text, which is every 8-bit text the plug-in passes (names from
// the host, paths it opens, texts it shows), is in the console's OEM code page on Windows
// and UTF-8 on Linux; the oem_* functions below read and convert it on either system.
// Names pass between it and 16-bit Unicode units (UCS-2, with a surrogate pair for a
// character beyond U+FFFF).
//
// The utf8_* functions read UTF-8 whatever the system, for the terminals that speak it.
// A byte sequence that is not UTF-8 converts to U+FFFD, one per bad byte.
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

// ---------------------------------------------------------------------------------------
// The console's text: the OEM code page on Windows (through the system's conversions), UTF-8
// on Linux (as the utf8_* functions read it).

// The console's text in UCS-2, and back. A character the OEM code page lacks becomes the
// system's default character ("?").
std::u16string oem_to_ucs2(std::string_view text);
// Whether the console's code page is UTF-8 wherever this build runs (Linux), so that a name
// in it needs no conversion to be UTF-8.
#ifdef _WIN32
inline constexpr bool OEM_IS_UTF8 = false;
#else
inline constexpr bool OEM_IS_UTF8 = true;
#endif
std::string ucs2_to_oem(std::u16string_view text);

// The character at the start of the text; *length receives its bytes. Bytes that do not
// form a character of the code page give U+FFFD of length 1. Empty text gives 0 of length 0.
char32_t oem_decode(std::string_view text, size_t* length);

// Number of characters in the text; a byte that forms no character counts as one.
size_t oem_length(std::string_view text);

// Byte offset of the start of character `index` (text.size() past the end).
size_t oem_offset(std::string_view text, size_t index);

// Whether every byte of the text belongs to a character of the code page.
bool oem_valid(std::string_view text);

// A name as the local file system lists it, as console text. On Linux a name that is not
// UTF-8 is read as Latin-1 (each byte the character of its number), so that it can still be
// shown and stored; on Windows names arrive in the OEM code page already.
std::string oem_from_local_name(std::string_view name);

}  // namespace platform
