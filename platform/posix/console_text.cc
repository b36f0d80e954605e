// The console's text on Linux: UTF-8, read by the shared UTF-8 functions.
#include "platform/codepage.h"

namespace platform {

std::u16string oem_to_ucs2(std::string_view text) { return utf8_to_ucs2(text); }

std::string ucs2_to_oem(std::u16string_view text) { return ucs2_to_utf8(text); }

char32_t oem_decode(std::string_view text, size_t* length) { return utf8_decode(text, length); }

std::string oem_from_local_name(std::string_view name) {
  if (utf8_valid(name)) return std::string(name);
  return latin1_to_utf8(name);
}

}  // namespace platform
