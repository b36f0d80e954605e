// The numeric keypad, read from whatever the terminal sends for it. A terminal in
// application keypad mode (which ncurses' keypad mode switches on) sends each keypad key
// as an SS3 sequence, ESC O and a letter; ncurses knows some of these from the terminal's
// description (ka1 .. kc3, and extended capabilities such as kpADD, kpSUB, kpMUL) and
// gives a key code of its own, and passes the rest on byte by byte (tmux's default
// terminal types describe none). Either way the key is taken as the character it is
// labelled with, so that grey + - * select in the panels and type themselves in fields.
#pragma once

namespace host::console {

// Learns the key codes the current terminal's description gives keypad keys (call once
// ncurses has started the terminal).
void learn_keypad_keys();

// The character of the keypad key with ncurses key code `code`, or 0 when it is no keypad
// key that types one.
int keypad_key_character(int code);

// The character of the keypad key sent as ESC O `final`, or 0 when that is none ('\r' for
// the keypad's Enter).
int keypad_sequence_character(int final);

}  // namespace host::console
