#include "host/console/keys.h"

#include <curses.h>

#include <deque>

#include "host/console/keypad.h"
#include "host/console/plugin_terminal.h"

namespace host::console {
namespace {

constexpr int kEsc = 27;

// Keys read from ncurses that nobody has taken yet.
std::deque<Key> kept;

// One key from ncurses; false when none came (nodelay) or on an error.
bool next_from_curses(Key* key) {
  wint_t character = 0;
  const int got = wget_wch(stdscr, &character);
  if (got == ERR) return false;
  *key = Key{got == KEY_CODE_YES, static_cast<int>(character), false};
  if (key->special) {
    const int typed = keypad_key_character(key->code);
    if (typed != 0) *key = Key{false, typed, false};
    return true;
  }
  if (key->is(kEsc)) {
    // Esc with a key right behind it is that key with Alt (the terminal's way of sending
    // it); a lone Esc is Esc.
    nodelay(stdscr, TRUE);
    wint_t next = 0;
    const int after = wget_wch(stdscr, &next);
    if (after == OK && next == 'O') {
      // ESC O and a letter: a keypad key the terminal's description does not name.
      wint_t final = 0;
      const int third = wget_wch(stdscr, &final);
      const int typed = third == OK ? keypad_sequence_character(static_cast<int>(final)) : 0;
      if (typed != 0) {
        nodelay(stdscr, FALSE);
        *key = Key{false, typed, false};
        return true;
      }
      // Alt+O, and whatever came after it stays to be read next.
      if (third == OK) unget_wch(static_cast<wchar_t>(final));
      else if (third == KEY_CODE_YES) ungetch(static_cast<int>(final));
    }
    nodelay(stdscr, FALSE);
    if (after == OK) *key = Key{false, static_cast<int>(next), true};
    else if (after == KEY_CODE_YES) *key = Key{true, static_cast<int>(next), true};
  }
  return true;
}

// Moves every key ncurses has now into `kept`.
void drain_curses() {
  nodelay(stdscr, TRUE);
  Key key;
  while (next_from_curses(&key)) {
    nodelay(stdscr, TRUE);
    kept.push_back(key);
  }
  nodelay(stdscr, FALSE);
}

}  // namespace

Key read_key() {
  if (!kept.empty()) {
    const Key key = kept.front();
    kept.pop_front();
    return key;
  }
  Key key;
  // Errors in a blocking read mean the terminal is gone: after a few, the console leaves.
  for (int errors = 0; errors < 100; ++errors) {
    if (next_from_curses(&key)) return key;
  }
  return Key{true, KEY_EXIT, false};
}

bool pass_esc_typed_so_far() {
  drain_curses();
  bool resized = false;
  for (auto it = kept.begin(); it != kept.end();) {
    if (it->is(kEsc)) {
      pass_esc_to_plugin();
      it = kept.erase(it);
    } else if (it->is_special(KEY_RESIZE)) {
      resized = true;
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
  return resized;
}

}  // namespace host::console
