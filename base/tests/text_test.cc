// The pure text helpers of the shell: fitting a text to a width, formatting a language-file
// text that takes numbers, and the mappings from a status or sense code to what is shown.
#include <gtest/gtest.h>

#include <string>

#include "base/message_format.h"
#include "base/messages.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "platform/codepage.h"

namespace ortolan {
namespace {

struct FitCase {
  const char* text;
  int width;
  const char* expected;
};

class FitTextTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTextTest, FitsExactlyTheWidth) {
  const FitCase& c = GetParam();
  EXPECT_EQ(std::string(fit_text(c.text, c.width)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTextTest,
    ::testing::Values(FitCase{"abcdef", 5, "...ef"},     // longer: dots and the tail
                      FitCase{"abc", 5, "abc  "},        // shorter: padded with blanks
                      FitCase{"abcde", 5, "abcde"},      // exact: unchanged
                      FitCase{"", 3, "   "},
                      FitCase{"abcdef", 3, "..."},
                      // characters, not bytes: six two-byte letters into width 5
                      FitCase{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C", 5,
                              "...\xC3\x96\xC3\x9C"},
                      FitCase{"\xC3\xA4", 3, "\xC3\xA4  "},
                      // widths outside the rule are bounded, never overrun the buffer
                      FitCase{"abcdef", 2, ".."}, FitCase{"abcdef", 0, ""},
                      FitCase{"abcdef", -4, ""}, FitCase{nullptr, 2, "  "}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FitTextTest, WidthIsBoundedToTheBuffer) {
  const std::string long_text(2000, 'x');
  const std::string fitted = fit_text(long_text.c_str(), 100000);
  EXPECT_EQ(fitted.size(), static_cast<size_t>(FIT_TEXT_MAX_WIDTH));
  EXPECT_EQ(fitted.substr(0, 3), "...");
  const std::string padded = fit_text("ab", 100000);
  EXPECT_EQ(padded.size(), static_cast<size_t>(FIT_TEXT_MAX_WIDTH));
}

TEST(FitTextTest, WideCharactersAtTheLimitStayWhole) {
  // 600 three-byte characters fitted to the widest width: every kept character is whole.
  std::string text;
  for (int i = 0; i < 600; ++i) text += "\xE2\x82\xAC";  // euro sign
  const std::string fitted = fit_text(text.c_str(), FIT_TEXT_MAX_WIDTH);
  EXPECT_EQ(fitted.size(), 3 + (FIT_TEXT_MAX_WIDTH - 3) * 3u);
}

struct FormatCase {
  const char* format;
  std::initializer_list<int64_t> numbers;
  const char* expected;
};

TEST(FormatMessageTest, FillsOnlyNumericPlaceholders) {
  const FormatCase cases[] = {
      {"Buffer %u%%, drive %u%%", {45, 100}, "Buffer 45%, drive 100%"},
      {"Code %06X", {0x052400}, "Code 052400"},
      {"Code %x", {0x0a}, "Code a"},
      {"%d", {-5}, "-5"},
      {"%05d", {-42}, "-0042"},
      {"%u", {-1}, "4294967295"},
      {"%4u|", {7}, "   7|"},
      // placeholders we do not fill are shown as they stand, never read as a pointer
      {"%s and %n and %p", {1, 2, 3}, "%s and %n and %p"},
      {"%u %u %u", {1}, "1 ? ?"},
      {"trailing %", {}, "trailing %"},
      {"no placeholders", {9}, "no placeholders"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(format_message(c.format, c.numbers), c.expected) << c.format;
  }
  EXPECT_EQ(format_message(nullptr, {1}), "");
}

TEST(FormatMessageTest, BoundedLinesAreCutAtAWholeCharacter) {
  const struct {
    std::string format;
    size_t max;
    std::string expected;
  } cases[] = {
      {"Code %06X", 99, "Code 052400"},
      {"Code %06X", 8, "Code 052"},
      {std::string(120, 'x') + "%u", 99, std::string(99, 'x')},
      // A character of several bytes in this system's text is kept whole or left out.
      {std::string(78, 'x') + platform::ucs2_to_oem(u"\u00e9\u00e9"), 79,
       std::string(78, 'x') + platform::ucs2_to_oem(u"\u00e9")},
      {"", 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_message(c.format.c_str(), {0x052400}, c.max), c.expected) << c.format;
  }
}

TEST(StatusMappingTest, SenseKeySelectsItsMessage) {
  const struct {
    int32_t packed;
    int message;
  } cases[] = {
      {0x010000, 90},  {0x020408, 91}, {0x030000, 92}, {0x040000, 93},
      {0x052400, 94},  {0x05FFFF, 94}, {0x060000, 95}, {0x0B0000, 98},
      {0x080000, 100},  // blank check: no message of its own
      {0x070000, 100}, {0x0A0000, 100}, {0x000000, 100},
      {0x850000, 100},  // sense key 5 with a flag bit: not a plain key
      {-1, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sense_message(c.packed), c.message) << std::hex << c.packed;
  }
}

TEST(StatusMappingTest, HelpTopicsByStatus) {
  const struct {
    int32_t status;
    const char* topic;
  } cases[] = {
      {8, "ISO_Notes"}, {14, "ISO_Notes"}, {15, "ISO_Notes"},  {16, "ISO_Notes"},
      {10, "WriteErrors"}, {12, "NewDlg"}, {13, "NewDlg"},     {17, "ASPI_Notes"},
      {0, nullptr},     {9, nullptr},      {7, nullptr},       {18, nullptr},
      {-1, nullptr},    {-2, nullptr},
  };
  for (const auto& c : cases) {
    const char* topic = help_topic_of(c.status);
    if (c.topic == nullptr) {
      EXPECT_EQ(topic, nullptr) << c.status;
    } else {
      ASSERT_NE(topic, nullptr) << c.status;
      EXPECT_STREQ(topic, c.topic);
    }
  }
}

}  // namespace
}  // namespace ortolan
