#include "host/core/terminal_text.h"

#include <cstdint>

#include "platform/codepage.h"

namespace host {
namespace {

// Length of the character of the console's code page (UTF-8 on Linux, the OEM code page
// on Windows) starting at text[at], with its code point in *cp; 0 when the bytes there form
// no character.
size_t console_character(std::string_view text, size_t at, char32_t* cp) {
  size_t length = 0;
  *cp = platform::oem_decode(text.substr(at), &length);
  return *cp == 0xFFFD && length == 1 ? 0 : length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    size_t length = console_character(text, at, &cp);
    if (length == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += '?';
      at += length == 0 ? 1 : length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string escaped_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto hex_byte = [](std::string* out, const char* prefix, uint32_t value) {
    *out += prefix;
    *out += kHex[(value >> 4) & 0xF];
    *out += kHex[value & 0xF];
  };
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    // Printable ASCII other than the two escaped characters stands for itself in every
    // code page: most names are only that.
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '/') {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    char32_t cp = 0;
    const size_t length = console_character(name, at, &cp);
    if (length == 0) {
      hex_byte(&out, "\\x", static_cast<uint8_t>(name[at]));
      ++at;
      continue;
    }
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || cp == '/') {
          hex_byte(&out, "\\x", static_cast<uint32_t>(cp));
        } else if (cp >= 0x80 && cp <= 0x9F) {
          hex_byte(&out, "\\u00", static_cast<uint32_t>(cp));
        } else {
          out.append(name.substr(at, length));
        }
    }
    at += length;
  }
  return out;
}

size_t character_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    char32_t cp;
    size_t length = console_character(text, at, &cp);
    at += length == 0 ? 1 : length;
  }
  return count;
}

std::string shorten_for_display(std::string_view text, int limit) {
  if (limit <= 0 || character_count(text) <= static_cast<size_t>(limit)) {
    return std::string(text);
  }
  static constexpr std::string_view kEllipsis = "...";
  if (limit <= static_cast<int>(kEllipsis.size())) {
    return std::string(kEllipsis.substr(0, static_cast<size_t>(limit)));
  }
  const size_t keep = static_cast<size_t>(limit) - kEllipsis.size();
  size_t at = 0;
  for (size_t kept = 0; kept < keep && at < text.size(); ++kept) {
    char32_t cp;
    size_t length = console_character(text, at, &cp);
    at += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, at)) + std::string(kEllipsis);
}

}  // namespace host
