// The keys a person presses, read through ncurses, and the hand-over of the terminal's
// input to the plug-in while one of its long operations runs.
//
// The console is the terminal's only reader. While the plug-in works (a write, a copy) it
// checks for Esc through the platform console, which then asks this reader: every key
// typed meanwhile is taken out of ncurses, an Esc goes to the plug-in, and the other keys
// wait, in order, for the console to read them when the plug-in returns.
#pragma once

#include <string>

namespace host::console {

struct Key {
  bool special = false;  // an ncurses key code (KEY_F(n), KEY_UP, KEY_RESIZE, ...)
  int code = 0;          // that code, or the character typed (control characters too)
  bool alt = false;      // typed with Alt (Esc then the key)

  bool is(int character) const { return !special && !alt && code == character; }
  bool is_special(int key) const { return special && code == key; }
};

// Waits for the next key (the keys kept back first).
Key read_key();
// The next key when one is pending, without waiting.
bool poll_key(Key* key);

// Makes the platform console read the terminal's events through the console from now on
// (until remove_terminal_reader).
void install_terminal_reader();
void remove_terminal_reader();

// Ctrl+letter as the character the terminal sends.
constexpr int ctrl(char letter) { return letter & 0x1F; }

}  // namespace host::console
