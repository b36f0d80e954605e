// Texts fitted to a box's width in cells of the console's code page.
#pragma once

namespace ortolan {

// Longest text fit_text returns, in characters.
constexpr int FIT_TEXT_MAX_WIDTH = 515;

// `text` fitted to exactly `width` characters: a longer text becomes "..." and its last
// width - 3 characters, a shorter one is padded with blanks. Characters are counted as code
// points. The width is bounded to 0..FIT_TEXT_MAX_WIDTH; below 3 a longer text becomes that
// many dots. The result lives in a buffer that the next call overwrites.
const char* fit_text(const char* text, int width);

}  // namespace ortolan
