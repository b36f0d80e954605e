// Long names: the names entries carry in the panel and in the Joliet hierarchy, their order
// and which of them are allowed; and the conversions of names to and from 16-bit units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortolan {

// Longest long name, in UTF-16 units (a character beyond U+FFFF takes two): the Joliet
// identifier is the name in those units.
constexpr int LONG_NAME_MAX = 64;

// Longest long name of an entry read from a disc, in UTF-16 units: other programs write
// Joliet names beyond LONG_NAME_MAX, and a Joliet directory record holds up to this many
// (33 bytes, 2 per unit and a pad byte within its one-byte length). Such names are kept as
// they are.
constexpr int IMPORTED_NAME_MAX = 110;

// Characters a long name may not hold.
constexpr std::string_view FORBIDDEN_NAME_CHARACTERS = "*/:;?\\";

// Longest long name in bytes when names follow the Unix rules (Rock Ridge): what a
// Rock Ridge name entry and a Unix file system hold.
constexpr int UNIX_NAME_BYTES_MAX = 255;

// Whether long names follow the Unix rules: any character but '/' and NUL, up to
// UNIX_NAME_BYTES_MAX bytes (the image carries them in its Rock Ridge entries, and the Joliet
// and ISO 9660 names of a name that does not fit there are shortened). Off, the Joliet
// rules above hold. The plug-in sets it from its settings when it starts and when the
// configuration changes (on unless the user turned Rock Ridge off).
extern bool unix_names;

// Orders two names: negative when a comes first, 0 when they are the same name, positive
// when b comes first. The order is that of the names' 16-bit Unicode units, case-sensitive,
// except that "." comes before every other character and a name comes before every longer
// name it begins. Equal means byte for byte equal.
// Inline, as sorting calls it many times a name: most names differ at an ASCII character
// reached through a shared run of ASCII bytes, which needs no decoding; the rest is
// compare_long_names_from, from the first byte where that is not so.
int compare_long_names_from(std::string_view a, std::string_view b, size_t start);
inline int compare_long_names(std::string_view a, std::string_view b) {
  // An ASCII byte at a character's start is a character of its own in every code page.
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t start = 0;
  while (start < common && a[start] == b[start] && static_cast<unsigned char>(a[start]) < 0x80) {
    ++start;
  }
  // Two different ASCII characters: their order is that of their bytes, "." first.
  if (start < common && static_cast<unsigned char>(a[start]) < 0x80 &&
      static_cast<unsigned char>(b[start]) < 0x80) {
    if (a[start] == '.') return -1;
    if (b[start] == '.') return 1;
    return a[start] < b[start] ? -1 : 1;
  }
  return compare_long_names_from(a, b, start);
}

// 0 when `name` may be a long name; 16 when it holds a forbidden character, a control
// character (below 0x20, or 0x7F) or bytes that are no character of the console's code
// page, or is "." or ".." (which would stand for the folder itself or its parent); 8 when
// it is longer than `max_units` UTF-16 units (LONG_NAME_MAX, or IMPORTED_NAME_MAX for a
// name read from a disc). Characters are examined up to that length: a name too long gives
// 8 whatever follows. With unix_names: 16 for '/', NUL, "." or ".."; a name beyond
// UNIX_NAME_BYTES_MAX bytes is judged by the rules above.
int32_t validate_name(std::string_view name, int max_units = LONG_NAME_MAX);

// The long name of a local file or folder called `local_name`, in the console's text. On
// Linux: the name itself when it is UTF-8, else its bytes read as Latin-1 (what old disks
// and archives mostly hold), so that every long name is UTF-8 and two different local names
// never give one name by a replacement character; on Windows the name as listed (in the
// OEM code page). The local file keeps its own bytes for opening.
std::string long_name_of_local(std::string_view local_name);

// Converts the zero-terminated `source` (terminator included) into at most `capacity`
// 16-bit units at `destination`. Returns the units written, 0 when they do not fit.
size_t oem_to_ucs2(char16_t* destination, const char* source, size_t capacity);

// The reverse: zero-terminated 16-bit units (terminator included) into at most `capacity`
// bytes. Returns the bytes written, 0 when they do not fit.
size_t ucs2_to_oem(char* destination, const char16_t* source, size_t capacity);

}  // namespace ortolan
