#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string units;
  size_t characters;
};

class Utf8ToUcs2 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUcs2, ConvertsAndCountsCharacters) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(utf8_to_ucs2(c.utf8), c.units) << c.what;
  EXPECT_EQ(utf8_length(c.utf8), c.characters) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUcs2,
    ::testing::Values(
        Utf8Case{"empty", "", u"", 0},
        Utf8Case{"ascii", "Disc 1", u"Disc 1", 6},
        Utf8Case{"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3), 3},
        Utf8Case{"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", 3},
        Utf8Case{"three-byte", "\xE2\x82\xAC", u"\u20AC", 1},
        Utf8Case{"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF", 1},
        Utf8Case{"four-byte becomes a pair", "\xF0\x9F\x92\xBF", u"\xD83D\xDCBF", 1},
        Utf8Case{"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", 1},
        Utf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
        Utf8Case{"stray continuation", "a\x80" "b", u"a\uFFFDb", 3},
        Utf8Case{"sequence cut short by text", "x\xE2\x82", u"x\uFFFD\uFFFD", 3},
        Utf8Case{"sequence cut short by ascii", "\xE2\x82" "A", u"\uFFFD\uFFFDA", 3},
        Utf8Case{"four-byte cut short", "\xF0\x9F\x92", u"\uFFFD\uFFFD\uFFFD", 3},
        Utf8Case{"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", 2},
        Utf8Case{"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 3},
        Utf8Case{"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
        Utf8Case{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 3},
        Utf8Case{"invalid lead bytes", "\xFE\xFF\xF8", u"\uFFFD\uFFFD\uFFFD", 3}));

struct Ucs2Case {
  const char* what;
  std::u16string units;
  std::string utf8;
};

class Ucs2ToUtf8 : public ::testing::TestWithParam<Ucs2Case> {};

TEST_P(Ucs2ToUtf8, Converts) {
  const Ucs2Case& c = GetParam();
  EXPECT_EQ(ucs2_to_utf8(c.units), c.utf8) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ucs2ToUtf8,
    ::testing::Values(
        Ucs2Case{"empty", u"", ""},
        Ucs2Case{"ascii", u"README.TXT", "README.TXT"},
        Ucs2Case{"two- and three-byte", u"\u00FC\u20AC", "\xC3\xBC\xE2\x82\xAC"},
        Ucs2Case{"pair", u"\xD83D\xDCBF", "\xF0\x9F\x92\xBF"},
        Ucs2Case{"lone high surrogate", u"a\xD83D" "b", "a\xEF\xBF\xBD" "b"},
        Ucs2Case{"lone high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        Ucs2Case{"lone low surrogate", u"\xDCBF", "\xEF\xBF\xBD"},
        Ucs2Case{"pair in wrong order", u"\xDCBF\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"}));

TEST(Codepage, EveryScalarValueRoundTrips) {
  std::u16string units;
  std::u32string characters;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    characters.push_back(c);
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  const std::string utf8 = ucs2_to_utf8(units);
  size_t at = 0;
  for (char32_t c : characters) {
    size_t length = 0;
    ASSERT_EQ(utf8_decode(std::string_view(utf8).substr(at), &length), c);
    const size_t shortest = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(length, shortest) << std::hex << static_cast<uint32_t>(c);
    at += length;
  }
  EXPECT_EQ(at, utf8.size());
  EXPECT_EQ(utf8_length(utf8), characters.size());
  EXPECT_EQ(utf8_to_ucs2(utf8), units);
}

TEST(Codepage, OffsetFindsCharacterStarts) {
  // "a", "é" (2 bytes), a bad byte, "€" (3 bytes), a pair character (4 bytes)
  const std::string text = "a\xC3\xA9\xFF\xE2\x82\xAC\xF0\x9F\x92\xBF";
  const size_t starts[] = {0, 1, 3, 4, 7, 11};
  for (size_t index = 0; index < std::size(starts); ++index) {
    EXPECT_EQ(utf8_offset(text, index), starts[index]) << index;
  }
  EXPECT_EQ(utf8_offset(text, 100), text.size());
  EXPECT_EQ(utf8_offset("", 0), 0u);
}

TEST(Codepage, DecodeOfEmptyTextIsNothing) {
  size_t length = 99;
  EXPECT_EQ(utf8_decode("", &length), 0u);
  EXPECT_EQ(length, 0u);
}

// Whether a name is UTF-8 decides how it is read: the readings must agree with the
// decoder, a real U+FFFD included.
TEST(Codepage, ValidUtf8AndTheLatin1Reading) {
  const struct {
    const char* what;
    std::string text;
    bool valid;
    std::string latin1;  // the text read as Latin-1
  } cases[] = {
      {"empty", "", true, ""},
      {"ascii", "plain.txt", true, "plain.txt"},
      {"two-byte form", "M\xC3\xBCller", true, "M\xC3\x83\xC2\xBCller"},
      {"U+FFFD itself", "\xEF\xBF\xBD", true, "\xC3\xAF\xC2\xBF\xC2\xBD"},
      {"emoji", "\xF0\x9F\x98\x80", true, "\xC3\xB0\xC2\x9F\xC2\x98\xC2\x80"},
      {"Latin-1 u-umlaut", "M\xFCller", false, "M\xC3\xBCller"},
      {"Latin-1 o-umlaut", "M\xF6ller", false, "M\xC3\xB6ller"},
      {"cut short", "a\xC3", false, "a\xC3\x83"},
      {"overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"0xFF", "\xFF", false, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_valid(c.text), c.valid) << c.what;
    EXPECT_EQ(latin1_to_utf8(c.text), c.latin1) << c.what;
    EXPECT_TRUE(utf8_valid(latin1_to_utf8(c.text))) << c.what;
  }
}

}  // namespace
}  // namespace platform
