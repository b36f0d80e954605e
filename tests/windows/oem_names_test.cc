// Names in the console's OEM code page through the plug-in (run under wine64, code page 437
// or 850, where 0x81 is u-umlaut and 0xE1 sharp s): allowed as long names, ordered by their
// characters, written to Joliet as their UCS-2, cut at whole characters; the progress bar
// drawn with the code page's block characters.
#include <gtest/gtest.h>

#include <string>

#include "base/progress.h"
#include "iso/descriptor_text.h"
#include "iso/iso_names.h"
#include "tree/image_node.h"
#include "tree/long_names.h"

// After the plug-in's headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace ortolan {
namespace {

class OemNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const UINT code_page = GetOEMCP();
    if (code_page != 437 && code_page != 850) {
      GTEST_SKIP() << "OEM code page " << code_page << ", the cases are for 437 and 850";
    }
  }
};

TEST_F(OemNamesTest, JolietIdentifierIsTheUcs2OfTheOemName) {
  const std::string name = "M\x81ller.txt";
  EXPECT_EQ(validate_name(name), 0);
  EXPECT_EQ(long_name_of_local(name), name);  // listed names are OEM already

  ImageNode* node = new_node(name, "C:\\data\\" + name);
  ASSERT_NE(node, nullptr);
  const std::u16string expected = u"M\u00FCller.txt";
  std::string big_endian;
  for (char16_t unit : expected) {
    big_endian += static_cast<char>(unit >> 8);
    big_endian += static_cast<char>(unit & 0xFF);
  }
  EXPECT_EQ(joliet_identifier(*node), big_endian);
  EXPECT_EQ(joliet_identifier_bytes(*node), big_endian.size());
  // The file behind the node keeps its path, split at the system's separator.
  EXPECT_EQ(node->source_path(), "C:\\data\\" + name);
  delete_node(node);

  char16_t units[16] = {};
  ASSERT_EQ(oem_to_ucs2(units, name.c_str(), 16), expected.size() + 1);
  EXPECT_EQ(std::u16string(units), expected);
  char back[16] = {};
  ASSERT_EQ(ucs2_to_oem(back, units, sizeof back), name.size() + 1);
  EXPECT_EQ(std::string(back), name);
}

TEST_F(OemNamesTest, NamesAreOrderedByCharacterNotByOemByte) {
  // Sharp s (U+00DF, byte 0xE1) comes before u-umlaut (U+00FC, byte 0x81).
  EXPECT_LT(compare_long_names("Gr\xE1" "e", "Gr\x81" "n"), 0);
  EXPECT_GT(compare_long_names("Gr\x81" "n", "Gr\xE1" "e"), 0);
  EXPECT_LT(compare_long_names("z", "\x81"), 0);
  EXPECT_LT(compare_long_names("a.\x81", "a\x81"), 0);  // "." still first
  EXPECT_EQ(compare_long_names("M\x81ller", "M\x81ller"), 0);
}

TEST_F(OemNamesTest, LabelsAreCutAfterAWholeCharacter) {
  // Every byte is a character of the code page: a 32-byte field takes 32 of them, even
  // bytes that would continue a UTF-8 character.
  const std::string label = std::string(30, 'A') + "\x81\x81\x81";
  EXPECT_EQ(text_for_byte_field(label, 32), label.substr(0, 32));
}

TEST_F(OemNamesTest, ProgressBarIsDrawnWithTheCodePagesBlocks) {
  // Full block 0xDB, dark shade 0xB2: one byte a cell.
  const std::string bar = progress_bar(1, 2);
  ASSERT_EQ(bar.size(), static_cast<size_t>(PROGRESS_BAR_CELLS));
  EXPECT_EQ(bar, std::string(PROGRESS_BAR_CELLS / 2, '\xDB') +
                     std::string(PROGRESS_BAR_CELLS - PROGRESS_BAR_CELLS / 2, '\xB2'));
}

}  // namespace
}  // namespace ortolan
