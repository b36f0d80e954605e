// Console: the terminal's size, injected events, and key presses decoded from the bytes a
// terminal sends. Standard input is read only when it is a terminal, and only as much as
// is there already (poll with no wait), so a poll for keys never blocks nor eats a pipe.
#include "platform/console.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <string_view>

#include "platform/codepage.h"

namespace platform {
namespace {

constexpr unsigned char ESC = 0x1B;

std::mutex console_lock;
std::deque<InputEvent> injected;   // from console_inject_event
std::deque<InputEvent> decoded;    // read from the terminal, not yet handed out
bool terminal_prepared = false;
termios saved_terminal{};

InputEvent key(int virtual_key, char32_t character, unsigned control_state = 0) {
  return InputEvent{INPUT_KEY, true, virtual_key, control_state, character};
}

void restore_terminal() { tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal); }

// True when standard input is a terminal that this process may read and set: one that is
// not the controlling terminal of a job control session in which we run in the background
// (there, touching it would stop the process with SIGTTIN or SIGTTOU).
bool terminal_is_ours() {
  if (!isatty(STDIN_FILENO)) return false;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Keys arrive one by one without echo; signals (Ctrl+C) keep working. Requires console_lock.
void prepare_terminal() {
  if (terminal_prepared) return;
  terminal_prepared = true;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  termios raw = saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) atexit(restore_terminal);
}

// Reads whatever the terminal has ready now and decodes it. Requires console_lock.
void read_terminal() {
  std::string bytes;
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
    unsigned char chunk[256];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
  }
  const std::vector<InputEvent> events =
      decode_terminal_input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  decoded.insert(decoded.end(), events.begin(), events.end());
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

ConsoleSize console_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return ConsoleSize{size.ws_col, size.ws_row};
  }
  return ConsoleSize{80, 25};
}

bool console_read_event(InputEvent* event) {
  std::lock_guard<std::mutex> guard(console_lock);
  if (!injected.empty()) {
    *event = injected.front();
    injected.pop_front();
    return true;
  }
  if (decoded.empty() && terminal_is_ours()) {
    prepare_terminal();
    read_terminal();
  }
  if (decoded.empty()) return false;
  *event = decoded.front();
  decoded.pop_front();
  return true;
}

void console_inject_event(const InputEvent& event) {
  std::lock_guard<std::mutex> guard(console_lock);
  injected.push_back(event);
}

void console_clear_injected() {
  std::lock_guard<std::mutex> guard(console_lock);
  injected.clear();
}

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
