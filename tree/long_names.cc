#include "tree/long_names.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "shell/status.h"

namespace ortolan {

namespace {

// Where a UTF-8 lead byte places its character in 16-bit unit order: characters beyond
// U+FFFF become surrogate pairs (0xD800..0xDFFF), which sort before U+E000..U+FFFF although
// their code points, and so their UTF-8 bytes, sort after.
int unit_rank(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 0xEE;   // just before U+E000 (lead 0xEE)
  if (lead == 0xEE || lead == 0xEF) return lead + 1;
  return lead;
}

}  // namespace

int compare_long_names(std::string_view a, std::string_view b) {
  // The names are UTF-8, whose byte order is the order of code points: the first byte in
  // which two names differ lies in the first character in which they differ.
  const size_t common = std::min(a.size(), b.size());
  size_t k = 0;
  while (k < common && a[k] == b[k]) ++k;
  if (k == a.size() || k == b.size()) {
    return static_cast<int>(k != a.size()) - static_cast<int>(k != b.size());
  }
  const auto x = static_cast<unsigned char>(a[k]);
  const auto y = static_cast<unsigned char>(b[k]);
  if (x == '.') return -1;
  if (y == '.') return 1;
  const int rank_x = unit_rank(x);
  const int rank_y = unit_rank(y);
  if (rank_x != rank_y) return rank_x < rank_y ? -1 : 1;
  return x < y ? -1 : 1;
}

int32_t validate_name(std::string_view name) {
  if (name == "." || name == "..") return STATUS_BAD_CHARACTER;
  // Counted in UTF-16 units, as the Joliet hierarchy stores the name: a character beyond
  // U+FFFF takes two of the 64.
  size_t units = 0;
  for (size_t offset = 0; offset < name.size();) {
    size_t length = 0;
    const char32_t c = platform::utf8_decode(name.substr(offset), &length);
    units += c > 0xFFFF ? 2 : 1;
    if (units > static_cast<size_t>(LONG_NAME_MAX)) return STATUS_NAME_TOO_LONG;
    // A byte that is not UTF-8 decodes as U+FFFD of length 1; a real U+FFFD takes three.
    const bool not_utf8 = c == 0xFFFD && length == 1;
    const bool control = c < 0x20 || c == 0x7F;
    if (not_utf8 || control || (c < 0x80 && FORBIDDEN_NAME_CHARACTERS.find(static_cast<char>(c)) !=
                                                std::string_view::npos)) {
      return STATUS_BAD_CHARACTER;
    }
    offset += length;
  }
  return STATUS_OK;
}

std::string long_name_of_local(std::string_view local_name) {
  if (platform::utf8_valid(local_name)) return std::string(local_name);
  return platform::latin1_to_utf8(local_name);
}

size_t oem_to_ucs2(char16_t* destination, const char* source, size_t capacity) {
  if (destination == nullptr || source == nullptr) return 0;
  const std::u16string units = platform::utf8_to_ucs2(source);
  if (units.size() + 1 > capacity) return 0;
  std::memcpy(destination, units.c_str(), (units.size() + 1) * sizeof(char16_t));
  return units.size() + 1;
}

size_t ucs2_to_oem(char* destination, const char16_t* source, size_t capacity) {
  if (destination == nullptr || source == nullptr) return 0;
  const std::string bytes = platform::ucs2_to_utf8(source);
  if (bytes.size() + 1 > capacity) return 0;
  std::memcpy(destination, bytes.c_str(), bytes.size() + 1);
  return bytes.size() + 1;
}

}  // namespace ortolan
