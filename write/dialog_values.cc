#include "write/dialog_values.h"

#include <limits>
#include <string_view>

#include "platform/codepage.h"

namespace ortolan {

std::string cut_volume_label(const char* text, size_t max_bytes) {
  const std::string_view label(text);
  size_t end = 0;
  for (size_t chars = 0; chars < VOLUME_LABEL_MAX_CHARS && end < label.size(); ++chars) {
    size_t length = 0;
    platform::oem_decode(label.substr(end), &length);
    if (end + length > max_bytes) break;
    end += length;
  }
  return std::string(label.substr(0, end));
}

int32_t parse_speed(const char* text) {
  constexpr int64_t MAX = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > MAX) value = MAX;  // saturate; the digits may run on
  }
  return static_cast<int32_t>(value);
}

}  // namespace ortolan
