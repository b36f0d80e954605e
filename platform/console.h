// Console: the size of the screen and the user's key presses.
//
// The screen is the terminal on standard output; input comes from the terminal on standard
// input, read without blocking. Input that is not a terminal yields no events, so that a
// plug-in polling for keys never consumes a pipe meant for someone else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct ConsoleSize {
  int width;
  int height;
};

// The terminal's size in character cells; 80 x 25 when standard output is no terminal.
ConsoleSize console_size();

enum InputEventType : int { INPUT_KEY = 1, INPUT_OTHER = 2 };

struct InputEvent {
  int type;              // InputEventType
  bool key_down;         // key events: pressed (true) or released
  int virtual_key;       // key events: virtual-key code (27 Esc, 13 Enter, 'A'..'Z', ...)
  unsigned control_state;  // key events: 0x1 Ctrl, 0x2 Alt, 0x4 Shift
  char32_t character;    // key events: the character typed, 0 for none
};

// Removes the oldest pending input event into *event and returns true; returns false at
// once when none is pending. Injected events come first, then the terminal's. The first
// call puts a terminal on standard input into non-canonical, no-echo mode (restored when
// the process exits) so that keys arrive without Enter.
bool console_read_event(InputEvent* event);

// Queues an event for console_read_event, ahead of the terminal's. For tests and for
// front ends that read the terminal themselves. Thread-safe.
void console_inject_event(const InputEvent& event);

// Drops every injected event still queued. Thread-safe.
void console_clear_injected();

// Decodes bytes read from a terminal into key events (all key_down). A lone ESC byte (one
// not followed by '[' or 'O', which start an escape sequence) is the Esc key (27); an
// escape sequence is one INPUT_OTHER event; any other byte, or UTF-8 character, is a key
// press of that character: CR and LF Enter (13, '\r'), TAB Tab (9), DEL and BS Backspace
// (8), other control bytes Ctrl (0x1) with the letter as virtual key, letters their
// upper-case letter as virtual key (Shift 0x4 when typed upper-case), digits and space
// themselves, anything else virtual key 0.
std::vector<InputEvent> decode_terminal_input(const unsigned char* bytes, size_t count);

}  // namespace platform
