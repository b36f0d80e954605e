#include "tree/long_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/status.h"
#include "platform/codepage.h"

namespace ortolan {

namespace {

// A character as a number that sorts as its 16-bit units do: a character beyond U+FFFF
// is a surrogate pair (0xD800..0xDBFF first), which sorts before U+E000..U+FFFF although
// its code point is higher.
uint32_t unit_order(char32_t c) {
  if (c < 0x10000) return static_cast<uint32_t>(c) << 16;
  const char32_t offset = c - 0x10000;
  return ((0xD800 + (offset >> 10)) << 16) | (0xDC00 + (offset & 0x3FF));
}

// The ASCII characters a long name may hold: no control character, none of the forbidden.
constexpr auto allowed_ascii = [] {
  std::array<bool, 0x80> allowed{};
  for (size_t c = 0x20; c < 0x7F; ++c) allowed[c] = true;
  for (const char c : FORBIDDEN_NAME_CHARACTERS) allowed[static_cast<unsigned char>(c)] = false;
  return allowed;
}();

}  // namespace

bool unix_names = false;

int compare_long_names_from(std::string_view a, std::string_view b, size_t start) {
  // Character by character in the console's code page, whose byte order need not be the
  // order of the characters. Equal characters have equal bytes, so both names advance alike.
  for (size_t at = start;;) {
    if (at == a.size() || at == b.size()) {
      return static_cast<int>(at != a.size()) - static_cast<int>(at != b.size());
    }
    size_t length_a = 0;
    size_t length_b = 0;
    const char32_t x = platform::oem_decode(a.substr(at), &length_a);
    const char32_t y = platform::oem_decode(b.substr(at), &length_b);
    const std::string_view bytes_a = a.substr(at, length_a);
    const std::string_view bytes_b = b.substr(at, length_b);
    if (bytes_a == bytes_b) {
      at += length_a;
      continue;
    }
    if (x == '.') return -1;
    if (y == '.') return 1;
    if (unit_order(x) != unit_order(y)) return unit_order(x) < unit_order(y) ? -1 : 1;
    // Two different bytes that are no character of the code page (both U+FFFD): by byte.
    return bytes_a < bytes_b ? -1 : 1;
  }
}

int32_t validate_name(std::string_view name, int max_units) {
  if (name == "." || name == "..") return STATUS_BAD_CHARACTER;
  if (unix_names) {
    // A plain loop: this runs for every name copied in.
    for (const char c : name) {
      if (c == '/' || c == '\0') return STATUS_BAD_CHARACTER;
    }
    if (name.size() <= static_cast<size_t>(UNIX_NAME_BYTES_MAX)) return STATUS_OK;
    // Longer in bytes: still taken where the Joliet rules take it (a disc's Joliet name of
    // up to IMPORTED_NAME_MAX units, which may take three bytes each).
  }
  // Counted in UTF-16 units, as the Joliet hierarchy stores the name: a character beyond
  // U+FFFF takes two of the 64.
  size_t units = 0;
  for (size_t offset = 0; offset < name.size();) {
    const auto byte = static_cast<unsigned char>(name[offset]);
    if (byte < 0x80) {
      // An ASCII byte is a character of its own in every code page: no decoding.
      if (++units > static_cast<size_t>(max_units)) return STATUS_NAME_TOO_LONG;
      if (!allowed_ascii[byte]) return STATUS_BAD_CHARACTER;
      ++offset;
      continue;
    }
    size_t length = 0;
    const char32_t c = platform::oem_decode(name.substr(offset), &length);
    units += c > 0xFFFF ? 2 : 1;
    if (units > static_cast<size_t>(max_units)) return STATUS_NAME_TOO_LONG;
    // A byte that is no character of the code page decodes as U+FFFD of length 1; a real
    // U+FFFD takes more than one byte.
    const bool not_a_character = c == 0xFFFD && length == 1;
    const bool control = c < 0x20 || c == 0x7F;
    const bool forbidden =
        c < 0x80 && FORBIDDEN_NAME_CHARACTERS.find(static_cast<char>(c)) != std::string_view::npos;
    if (not_a_character || control || forbidden) {
      return STATUS_BAD_CHARACTER;
    }
    offset += length;
  }
  return STATUS_OK;
}

std::string long_name_of_local(std::string_view local_name) {
  return platform::oem_from_local_name(local_name);
}

size_t oem_to_ucs2(char16_t* destination, const char* source, size_t capacity) {
  if (destination == nullptr || source == nullptr) return 0;
  const std::u16string units = platform::oem_to_ucs2(source);
  if (units.size() + 1 > capacity) return 0;
  std::memcpy(destination, units.c_str(), (units.size() + 1) * sizeof(char16_t));
  return units.size() + 1;
}

size_t ucs2_to_oem(char* destination, const char16_t* source, size_t capacity) {
  if (destination == nullptr || source == nullptr) return 0;
  const std::string bytes = platform::ucs2_to_oem(source);
  if (bytes.size() + 1 > capacity) return 0;
  std::memcpy(destination, bytes.c_str(), bytes.size() + 1);
  return bytes.size() + 1;
}

}  // namespace ortolan
