// How much room a text takes on the terminal. Texts are UTF-8; a byte that is not part of a
// UTF-8 character stands for the Latin-1 character of its number (as a local name that is
// not UTF-8 is copied into the layout). Each character takes its display width in cells
// (wcwidth in the terminal's locale): two for CJK ideographs and most emoji, none for a
// combining mark. A control character, or one whose width the locale does not know, is
// drawn as '?' and takes one cell, so that what is drawn always takes the cells counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::console {

// One character of a text as the screen shows it.
struct Glyph {
  char32_t point = 0;  // the character drawn ('?' for a control or unknown one)
  size_t bytes = 0;    // bytes of the text it takes (1 for a byte that is not UTF-8)
  int cells = 0;       // cells it takes
};

// The character at byte `at` of `text` (at < text.size()).
Glyph glyph_at(std::string_view text, size_t at);

// Cells one character takes (see above).
int char_cells(char32_t point);

// Number of cells `text` takes.
int text_cells(std::string_view text);
// The longest start of `text` that takes at most `cells` cells (a wide character that
// would cross the limit is left out).
std::string cut_text(std::string_view text, int cells);
// The longest end of `text` that takes at most `cells` cells.
std::string tail_text(std::string_view text, int cells);
// `text` cut to `cells`, the end of a cut text replaced by "…" in the last cell.
std::string fit_text(std::string_view text, int cells);

// `text` broken into lines of at most `cells` cells, at spaces where it can, inside a word
// longer than a line where it must. An empty text is one empty line.
std::vector<std::string> wrap_text(std::string_view text, int cells);

// The characters `text` draws as (controls and unknown ones as '?'), for the screen.
std::wstring drawn_characters(std::string_view text);

}  // namespace host::console
