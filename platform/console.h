// Console: the size of the screen and the user's key presses.
//
// The screen is the terminal on standard output (on Windows the console's screen buffer); input comes from the terminal on standard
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

// The screen's size in character cells: the terminal's, or on Windows that of the console's
// whole screen buffer (not only the window that shows part of it); 80 x 25 when standard
// output is neither.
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
//
// Ctrl+C as Esc: a program that blocks SIGINT while a plug-in runs gets a Ctrl+C (a SIGINT
// pending while blocked) back as one Esc key press, ahead of everything else; SIGINT is
// then unblocked in the calling thread, so that the next one ends the program. A program
// that does not block SIGINT sees no change.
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
