// The order of long names and which names are allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tree/long_names.h"

namespace ortolan {
namespace {

TEST(CompareLongNamesTest, PairsInOrder) {
  // Each pair: the first comes before the second.
  const std::pair<std::string, std::string> ordered[] = {
      {"a.txt", "a-b.txt"},  // "." before every other character
      {"a.txt", "a b.txt"},
      {"a.txt", "a!b"},      // even before characters below it
      {"abc", "abcd"},       // a prefix comes first
      {"", "a"},
      {"B", "a"},            // case-sensitive, by code
      {"A.TXT", "a.txt"},
      {"z", "\xC3\xA4"},                   // U+00E4 after ASCII
      {"\xC3\xA4", "\xE4\xB8\x80"},        // U+00E4 before U+4E00
      {"\xED\x9F\xBF", "\xF0\x9F\x98\x80"},  // U+D7FF before U+1F600 (a surrogate pair)
      {"\xF0\x9F\x98\x80", "\xEE\x80\x80"},  // the pair before U+E000, as 16-bit units sort
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"},
  };
  for (const auto& [first, second] : ordered) {
    EXPECT_LT(compare_long_names(first, second), 0) << first << " < " << second;
    EXPECT_GT(compare_long_names(second, first), 0) << second << " > " << first;
  }
  // A name that ends first comes first, even against a ".".
  EXPECT_LT(compare_long_names("x", "x."), 0);
  EXPECT_EQ(compare_long_names("same", "same"), 0);
  EXPECT_NE(compare_long_names("a.txt", "A.TXT"), 0);
}

TEST(CompareLongNamesTest, AgreesWithTheOrderOfSixteenBitUnits) {
  // Against a direct implementation on 16-bit units, over names that mix ASCII, dots,
  // accented letters, CJK and characters beyond U+FFFF.
  const std::vector<std::string> pieces = {"a", "B", ".", "-", " ", "\xC3\xA4", "\xE4\xB8\x80",
                                           "\xEE\x80\x80", "\xF0\x9F\x98\x80", "z"};
  std::vector<std::string> names;
  for (const auto& x : pieces) {
    for (const auto& y : pieces) {
      names.push_back(x + y);
      names.push_back(x);
    }
  }
  auto reference = [](const std::string& a, const std::string& b) {
    const std::u16string ua = platform::oem_to_ucs2(a);
    const std::u16string ub = platform::oem_to_ucs2(b);
    size_t k = 0;
    while (k < ua.size() && k < ub.size() && ua[k] == ub[k]) ++k;
    if (k == ua.size() || k == ub.size()) return int(k != ua.size()) - int(k != ub.size());
    if (ua[k] == u'.') return -1;
    if (ub[k] == u'.') return 1;
    return ua[k] < ub[k] ? -1 : 1;
  };
  for (const auto& a : names) {
    for (const auto& b : names) {
      const int expected = reference(a, b);
      const int actual = compare_long_names(a, b);
      EXPECT_EQ((actual > 0) - (actual < 0), expected) << a << " vs " << b;
    }
  }
}

std::string emoji(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xF0\x9F\x98\x80";
  return text;
}

TEST(ValidateNameTest, Cases) {
  const std::string sixty_four(64, 'n');
  std::string sixty_four_wide;
  for (int i = 0; i < 64; ++i) sixty_four_wide += "\xC3\xA4";  // 128 bytes, 64 characters
  const struct {
    std::string name;
    int32_t status;
  } cases[] = {
      {"", 0},
      {"plain.txt", 0},
      {sixty_four, 0},
      {sixty_four + "x", 8},
      {sixty_four_wide, 0},
      {sixty_four_wide + "\xC3\xA4", 8},
      {"a:b", 16}, {"a*b", 16}, {"a?b", 16}, {"a;1", 16}, {"a/b", 16}, {"a\\b", 16},
      {".", 16}, {"..", 16},   // would stand for the folder itself or its parent
      {"...", 0}, {".hidden", 0},
      {sixty_four + ":", 8},   // the 65th character is too many before it is examined
      // UTF-16 units: an emoji takes two.
      {emoji(32), 0},
      {emoji(33), 8},
      {emoji(56), 8},
      {std::string(63, 'n') + emoji(1), 8},
      // Control characters, and bytes that are not UTF-8.
      {"line\nfeed", 16}, {"tab\there", 16}, {"\x01", 16}, {"a\x1F", 16}, {"del\x7F", 16},
      {"M\xFCller", 16}, {"cut\xC3", 16},
      {"c1\xC2\x85", 0}, {"\xEF\xBF\xBD", 0},  // U+0085 and a real U+FFFD are characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_name(c.name), c.status) << '"' << c.name << '"';
  }
}

TEST(LongNameOfLocalTest, Utf8StaysAndOtherBytesAreLatin1) {
  const struct {
    std::string local, long_name;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"M\xC3\xBCller.txt", "M\xC3\xBCller.txt"},
      {"M\xFCller.txt", "M\xC3\xBCller.txt"},
      {"M\xF6ller.txt", "M\xC3\xB6ller.txt"},
      // One byte that is not UTF-8 makes the whole name Latin-1.
      {"\xC3\xA4\xFF", "\xC3\x83\xC2\xA4\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(long_name_of_local(c.local), c.long_name) << c.local;
    EXPECT_EQ(validate_name(long_name_of_local(c.local)), 0) << c.local;
  }
}

TEST(NameConversionTest, RoundTripsAndRefusesWhatDoesNotFit) {
  char16_t units[8];
  EXPECT_EQ(oem_to_ucs2(units, "a\xC3\xA4", 8), 3u);  // two characters and the terminator
  EXPECT_EQ(units[1], u'\u00E4');
  EXPECT_EQ(units[2], u'\0');
  char back[8];
  EXPECT_EQ(ucs2_to_oem(back, units, 8), 4u);
  EXPECT_STREQ(back, "a\xC3\xA4");
  EXPECT_EQ(oem_to_ucs2(units, "too long for it", 8), 0u);
  EXPECT_EQ(ucs2_to_oem(back, u"\u00E4\u00E4\u00E4\u00E4", 8), 0u);
}

}  // namespace
}  // namespace ortolan
