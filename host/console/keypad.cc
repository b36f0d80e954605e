#include "host/console/keypad.h"

#include <curses.h>
#include <term.h>

#include <map>

namespace host::console {
namespace {

// Key codes of keypad keys in the current terminal's description, with their characters.
std::map<int, int> keypad_codes;

struct NamedKey {
  const char* capability;
  int character;
};

// Capabilities ncurses has no fixed key code for: what it gives them depends on the
// terminal's description.
constexpr NamedKey kExtendedKeys[] = {
    {"kpADD", '+'}, {"kpSUB", '-'}, {"kpMUL", '*'}, {"kpDIV", '/'}, {"kpDOT", '.'},
    {"kpCMA", ','}, {"kpZRO", '0'}, {"ka2", '8'},   {"kb1", '4'},   {"kb3", '6'},
    {"kc2", '2'},
};

}  // namespace

void learn_keypad_keys() {
  keypad_codes.clear();
  // The corners and the middle of the keypad have key codes of their own.
  keypad_codes[KEY_A1] = '7';
  keypad_codes[KEY_A3] = '9';
  keypad_codes[KEY_B2] = '5';
  keypad_codes[KEY_C1] = '1';
  keypad_codes[KEY_C3] = '3';
  for (const NamedKey& key : kExtendedKeys) {
    char* sequence = tigetstr(const_cast<char*>(key.capability));
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
    const int code = key_defined(sequence);
    if (code > 0) keypad_codes[code] = key.character;
  }
}

int keypad_key_character(int code) {
  const auto found = keypad_codes.find(code);
  return found == keypad_codes.end() ? 0 : found->second;
}

int keypad_sequence_character(int final) {
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return '\r';
    default: return 0;
  }
}

}  // namespace host::console
