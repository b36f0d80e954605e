// Key presses decoded from the bytes a terminal sends, the same on every system.
#include <string_view>

#include "platform/codepage.h"
#include "platform/console.h"

namespace platform {
namespace {

constexpr unsigned char ESC = 0x1B;

InputEvent key(int virtual_key, char32_t character, unsigned control_state = 0) {
  return InputEvent{INPUT_KEY, true, virtual_key, control_state, character};
}

// The length of the escape sequence at the start of `bytes` (which begins ESC '[' or
// ESC 'O'); a sequence cut short runs to the end.
size_t escape_sequence_length(const unsigned char* bytes, size_t count) {
  if (bytes[1] == 'O') return count < 3 ? count : 3;  // ESC O and one final byte
  // ESC [, parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, a final 0x40..0x7E.
  size_t at = 2;
  while (at < count && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
  if (at < count && bytes[at] >= 0x40 && bytes[at] <= 0x7E) ++at;
  return at;
}

// One byte other than ESC, or the first byte of a UTF-8 character.
InputEvent decode_key(unsigned char byte) {
  if (byte == '\r' || byte == '\n') return key(13, U'\r');  // Enter; the terminal may send LF
  if (byte == '\t') return key(9, U'\t');
  if (byte == 0x7F || byte == 0x08) return key(8, 8);       // Backspace
  if (byte == 0) return key(' ', 0, 0x1);                   // Ctrl+Space
  if (byte >= 0x01 && byte <= 0x1A) return key('A' + byte - 1, byte, 0x1);  // Ctrl+letter
  if (byte < 0x20) return key(0, byte, 0x1);                // Ctrl+\ ] ^ _
  if (byte >= 'a' && byte <= 'z') return key(byte - 'a' + 'A', byte);
  if (byte >= 'A' && byte <= 'Z') return key(byte, byte, 0x4);
  if ((byte >= '0' && byte <= '9') || byte == ' ') return key(byte, byte);
  return key(0, byte);
}

}  // namespace

std::vector<InputEvent> decode_terminal_input(const unsigned char* bytes, size_t count) {
  std::vector<InputEvent> events;
  size_t at = 0;
  while (at < count) {
    const unsigned char byte = bytes[at];
    if (byte == ESC) {
      if (at + 1 < count && (bytes[at + 1] == '[' || bytes[at + 1] == 'O')) {
        events.push_back(InputEvent{INPUT_OTHER, false, 0, 0, 0});
        at += escape_sequence_length(bytes + at, count - at);
      } else {
        events.push_back(key(27, 27));
        ++at;
      }
      continue;
    }
    if (byte >= 0x80) {
      size_t length = 0;
      const char32_t character = utf8_decode(
          std::string_view(reinterpret_cast<const char*>(bytes + at), count - at), &length);
      events.push_back(key(0, character));
      at += length;
      continue;
    }
    events.push_back(decode_key(byte));
    ++at;
  }
  return events;
}

}  // namespace platform
