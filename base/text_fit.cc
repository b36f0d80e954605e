#include "base/text_fit.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace ortolan {

const char* fit_text(const char* text, int width) {
  // Room for the widest result in characters of up to four bytes each.
  static char buffer[FIT_TEXT_MAX_WIDTH * 4 + 1];
  if (width < 0) width = 0;
  if (width > FIT_TEXT_MAX_WIDTH) width = FIT_TEXT_MAX_WIDTH;
  const std::string_view source = text != nullptr ? text : "";
  const size_t length = platform::oem_length(source);
  // Built in the buffer itself: this runs for every file a copy or a layout shows.
  const size_t room = sizeof buffer - 1;
  size_t size = 0;
  const auto append = [&](std::string_view part) {
    const size_t taken = std::min(part.size(), room - size);
    part.copy(buffer + size, taken);
    size += taken;
  };
  if (length > static_cast<size_t>(width)) {
    if (width < 3) {
      size = static_cast<size_t>(width);
      std::fill_n(buffer, size, '.');
    } else {
      append("...");
      append(source.substr(platform::oem_offset(source, length - (width - 3))));
    }
  } else {
    append(source);
    const size_t pad = std::min(static_cast<size_t>(width) - length, room - size);
    std::fill_n(buffer + size, pad, ' ');
    size += pad;
  }
  buffer[size] = '\0';
  return buffer;
}

}  // namespace ortolan
