// The keys a person presses, read through ncurses. The console is the terminal's only
// reader; while the plug-in works, the Esc presses among the keys typed are passed on to it
// (plugin_terminal.h) and the other keys wait, in order, for the console.
#pragma once

namespace host::console {

struct Key {
  bool special = false;  // an ncurses key code (KEY_F(n), KEY_UP, KEY_RESIZE, ...)
  int code = 0;          // that code, or the character typed (control characters too)
  bool alt = false;      // typed with Alt (Esc then the key)

  bool is(int character) const { return !special && !alt && code == character; }
  bool is_special(int key) const { return special && code == key; }
};

// Waits for the next key (the keys kept back first). When the terminal is gone (reads keep
// failing), the special key KEY_EXIT, on which every screen of the console closes.
Key read_key();

// Takes every key typed so far out of the terminal, passes each Esc among them to the
// plug-in and keeps the others for read_key. Called whenever the plug-in draws during an
// operation (a progress box), so that its Esc check finds the Esc pressed meanwhile.
// Returns true when the terminal changed size meanwhile (those events are not kept: the
// caller draws the screen anew).
bool pass_esc_typed_so_far();

// Ctrl+letter as the character the terminal sends.
constexpr int ctrl(char letter) { return letter & 0x1F; }

}  // namespace host::console
