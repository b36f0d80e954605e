#include "host/console/keys.h"

#include <curses.h>

#include <deque>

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
  if (key->is(kEsc)) {
    // Esc with a key right behind it is that key with Alt (the terminal's way of sending
    // it); a lone Esc is Esc.
    nodelay(stdscr, TRUE);
    wint_t next = 0;
    const int after = wget_wch(stdscr, &next);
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

void pass_esc_typed_so_far() {
  drain_curses();
  for (auto it = kept.begin(); it != kept.end();) {
    if (it->is(kEsc)) {
      pass_esc_to_plugin();
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace host::console
