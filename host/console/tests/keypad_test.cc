// The numeric keypad as terminals send it: the SS3 sequences of application keypad mode
// and the key codes that a terminal's description gives its keypad keys.
#include "host/console/keypad.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

namespace {

using host::console::keypad_key_character;
using host::console::keypad_sequence_character;

TEST(Keypad, ApplicationModeSequencesAreTheKeysTheyStandFor) {
  const std::string finals = "jkmnoXpqrstuvwxylM";
  const std::string typed = "*+-./=0123456789,\r";
  for (size_t i = 0; i < finals.size(); ++i) {
    SCOPED_TRACE(std::string("ESC O ") + finals[i]);
    EXPECT_EQ(keypad_sequence_character(finals[i]), typed[i]);
  }
  // Cursor keys and F1..F4 in application mode, and anything else, are no keypad keys.
  for (const char other : std::string("ABCDHFPQRSaz")) {
    SCOPED_TRACE(std::string("ESC O ") + other);
    EXPECT_EQ(keypad_sequence_character(other), 0);
  }
}

// ncurses started on a terminal type, its output thrown away.
class KeypadOfATerminal : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    out_ = fopen("/dev/null", "w");
    in_ = fopen("/dev/null", "r");
    ASSERT_TRUE(out_ != nullptr && in_ != nullptr);
    screen_ = newterm(GetParam(), out_, in_);
    if (screen_ == nullptr) GTEST_SKIP() << "no terminal description for " << GetParam();
    keypad(stdscr, TRUE);
    host::console::learn_keypad_keys();
  }
  void TearDown() override {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (out_ != nullptr) fclose(out_);
    if (in_ != nullptr) fclose(in_);
  }
  // The key code ncurses gives the sequence, or 0 when it knows none.
  static int code_of(const char* sequence) {
    const int code = key_defined(sequence);
    return code > 0 ? code : 0;
  }
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
};

TEST_P(KeypadOfATerminal, KeypadKeysTheDescriptionNamesTypeTheirCharacters) {
  struct Case {
    const char* sequence;
    int typed;
  };
  const Case cases[] = {{"\033Ok", '+'}, {"\033Om", '-'}, {"\033Oj", '*'}, {"\033Oo", '/'},
                        {"\033Ow", '7'}, {"\033Oy", '9'}, {"\033Ou", '5'}, {"\033Oq", '1'},
                        {"\033Os", '3'}, {"\033Op", '0'}};
  int named = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence + 1);
    const int code = code_of(c.sequence);
    // A sequence the description does not name reaches the console byte by byte, and is
    // read with keypad_sequence_character instead.
    if (code == 0) {
      EXPECT_EQ(keypad_sequence_character(c.sequence[2]), c.typed);
      continue;
    }
    ++named;
    EXPECT_EQ(keypad_key_character(code), c.typed);
  }
  if (std::string(GetParam()) == "xterm-256color") {
    EXPECT_EQ(named, 10);
  }
  // Keys that are no keypad keys stay as they are.
  EXPECT_EQ(keypad_key_character(KEY_UP), 0);
  EXPECT_EQ(keypad_key_character(KEY_F(1)), 0);
  EXPECT_EQ(keypad_key_character(KEY_ENTER), 0);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, KeypadOfATerminal,
                         ::testing::Values("xterm-256color", "screen", "tmux-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
