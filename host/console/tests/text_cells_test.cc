// Room that texts take on the terminal: display widths (wide CJK and emoji, combining
// marks), bytes that are not UTF-8, controls, cutting, fitting and wrapping by cells.
#include "host/console/text_cells.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using host::console::cut_text;
using host::console::drawn_characters;
using host::console::fit_text;
using host::console::tail_text;
using host::console::text_cells;
using host::console::wrap_text;

// The tests share the process-wide character locale: it is set before each test and put back
// after, so what one test sets does not reach the next. Without C.UTF-8 the tests are skipped,
// since the expected widths hold only for a locale that knows these characters.
class TextCells : public ::testing::Test {
 protected:
  // The console's locale, as tmux's and ncurses' widths come from it.
  void SetUp() override {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

// Counts are cells, not bytes or characters: three ideographs of two cells each plus ".txt" give
// 10, and a combining mark adds nothing to its base. A byte that is not UTF-8 counts as one cell.
TEST_F(TextCells, EachCharacterTakesItsDisplayWidth) {
  struct Case {
    const char* what;
    const char* text;
    int cells;
  };
  const Case cases[] = {
      {"ASCII", "readme.txt", 10},
      {"Latin letters with accents", "caf\u00e9 na\u00efve", 10},
      {"CJK ideographs", "\u65e5\u672c\u8a9e.txt", 10},
      {"an emoji beyond U+FFFF", "\U0001F600.txt", 6},
      {"a combining mark on its base", "e\u0301", 1},
      {"a Latin-1 byte that is no UTF-8", "caf\xe9", 4},
      {"a byte 0xFF", "\xff\xfe", 2},
      {"controls drawn as '?'", "a\tb\x01\x7f", 5},
      {"a C1 control", "\u0085", 1},
      {"a code point no locale knows", "\U000E0080x", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_cells(c.text), c.cells);
    // What is drawn takes exactly the cells counted: one per narrow character drawn.
    int drawn = 0;
    // Adding up the widths of the converted characters ties text_cells to drawn_characters: if the
    // two disagreed on a text, whatever is drawn after it would land in the wrong column.
    for (wchar_t w : drawn_characters(c.text)) drawn += host::console::char_cells(static_cast<char32_t>(w));
    EXPECT_EQ(drawn, c.cells);
  }
}

TEST_F(TextCells, ControlsAndBytesThatAreNoUtf8DrawAsWhatTheyStandFor) {
  EXPECT_EQ(drawn_characters("a\tb"), L"a?b");
  EXPECT_EQ(drawn_characters("caf\xe9"), L"caf\u00e9");  // Latin-1, as copied in
  EXPECT_EQ(drawn_characters("\x85"), L"?");            // a C1 control
  EXPECT_EQ(drawn_characters("\xef\xbf\xbd"), L"\ufffd");  // a real U+FFFD stays
}

// All three functions may return fewer cells than asked for, never more: a wide character that
// would be only half inside is left out whole.
TEST_F(TextCells, CuttingNeverSplitsAWideCharacter) {
  struct Case {
    const char* text;
    int cells;
    const char* start;  // cut_text
    const char* end;    // tail_text
    const char* fitted;
  };
  // The ellipsis takes one cell of the room. Three ideographs (6 cells) in 4 cells cut to two of
  // them, but fit to one plus the ellipsis, 3 cells, because a second would need 5. A text that
  // fits exactly, like "abc" in 3, gets no ellipsis.
  const Case cases[] = {
      {"abcdef", 4, "abcd", "cdef", "abc\u2026"},
      {"\u65e5\u672c\u8a9e", 5, "\u65e5\u672c", "\u672c\u8a9e", "\u65e5\u672c\u2026"},
      {"\u65e5\u672c\u8a9e", 4, "\u65e5\u672c", "\u672c\u8a9e", "\u65e5\u2026"},
      {"a\U0001F600b", 2, "a", "b", "a\u2026"},
      {"\u65e5", 1, "", "", "\u2026"},
      {"abc", 3, "abc", "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.cells));
    EXPECT_EQ(cut_text(c.text, c.cells), c.start);
    EXPECT_EQ(tail_text(c.text, c.cells), c.end);
    EXPECT_EQ(fit_text(c.text, c.cells), c.fitted);
    EXPECT_LE(text_cells(fit_text(c.text, c.cells)), c.cells);
  }
}

TEST_F(TextCells, LongLinesWrapAtSpacesWithinTheirCells) {
  struct Case {
    const char* text;
    int cells;
    std::vector<std::string> lines;
  };
  // The space at a break is dropped: "too long for" fills its 12 cells exactly. A word longer than
  // the line is split, 21 letters in 8 cells giving 8, 8 and 5, and "here" starts a new line as
  // "gword here" needs 10. An empty text still gives one empty line.
  const Case cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"the name is too long for one line", 12, {"the name is", "too long for", "one line"}},
      {"averyveryverylongword here", 8, {"averyver", "yverylon", "gword", "here"}},
      {"\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e", 5, {"\u65e5\u672c", "\u8a9e\u65e5", "\u672c\u8a9e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrap_text(c.text, c.cells), c.lines);
    for (const std::string& line : wrap_text(c.text, c.cells)) EXPECT_LE(text_cells(line), c.cells);
  }
}

}  // namespace
