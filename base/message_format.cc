/*
 * Expands the placeholders in one pass over the text, taking numbers from the list in order; the
 * second overload runs the first and then cuts its result. A width is a minimum, so a longer
 * number is not shortened by it.
 */
#include "base/message_format.h"

#include <cstdio>
#include <vector>

#include "platform/codepage.h"

namespace ortolan {

std::string format_message(const char* format, std::initializer_list<int64_t> numbers) {
  std::string out;
  if (format == nullptr) return out;
  std::vector<int64_t> args(numbers);
  size_t next_arg = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      ++p;
      continue;
    }
    const char* cursor = p + 1;
    bool zero_pad = false;
    if (*cursor == '0') {
      zero_pad = true;
      ++cursor;
    }
    // Digits are taken only while the width is below 100, so it ends at 999 at most and cannot
    // overflow.
    int width = 0;
    while (*cursor >= '0' && *cursor <= '9' && width < 100) width = width * 10 + (*cursor++ - '0');
    const char conversion = *cursor;
    if (conversion != 'd' && conversion != 'u' && conversion != 'x' && conversion != 'X') {
      out += '%';  // not a placeholder we fill: the text shows it as it stands
      // p still stands on the percent sign, so the following rounds copy the rest as plain text.
      continue;
    }
    // Leaves p on the conversion letter, which the loop's own step then passes.
    p = cursor;
    if (next_arg >= args.size()) {
      out += '?';
      continue;
    }
    const int64_t value = args[next_arg++];
    const uint32_t low = static_cast<uint32_t>(value);
    char digits[32];
    switch (conversion) {
      case 'd':
        std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(low));
        break;
      case 'u':
        std::snprintf(digits, sizeof digits, "%u", low);
        break;
      case 'x':
        std::snprintf(digits, sizeof digits, "%x", low);
        break;
      default:
        std::snprintf(digits, sizeof digits, "%X", low);
        break;
    }
    std::string number = digits;
    if (static_cast<int>(number.size()) < width) {
      const size_t pad = width - number.size();
      if (zero_pad) {
        // Zeros go after a minus sign: -5 under %04d becomes -005, while %4d puts its spaces
        // before the sign.
        const size_t sign = (number[0] == '-') ? 1 : 0;
        number.insert(sign, pad, '0');
      } else {
        number.insert(0, pad, ' ');
      }
    }
    out += number;
  }
  return out;
}

std::string format_message(const char* format, std::initializer_list<int64_t> numbers,
                           size_t max_characters) {
  std::string line = format_message(format, numbers);
  if (platform::oem_length(line) > max_characters) {
    // The limit counts characters but resize takes bytes, so the count is first turned into a byte
    // offset.
    line.resize(platform::oem_offset(line, max_characters));
  }
  return line;
}

}  // namespace ortolan
