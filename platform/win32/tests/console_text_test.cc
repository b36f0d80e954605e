// The console's text on Windows is its OEM code page: names convert to and from UCS-2 through
// it, and files are found and made by their OEM names. The cases use characters that code
// pages 437 and 850 place alike (the test program runs with one of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

// After the platform headers: windows.h defines some of their names as macros.
#include <windows.h>

namespace platform {
namespace {

using test_support::TempDir;

class ConsoleTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const UINT code_page = GetOEMCP();
    if (code_page != 437 && code_page != 850) {
      GTEST_SKIP() << "OEM code page " << code_page << ", the cases are for 437 and 850";
    }
  }
};

struct OemCase {
  const char* what;
  std::string oem;
  std::u16string units;
};

TEST_F(ConsoleTextTest, OemNamesRoundTripThroughUcs2) {
  const OemCase cases[] = {
      {"ascii", "README.TXT", u"README.TXT"},
      {"umlaut", "M\x81ller.txt", u"M\u00FCller.txt"},
      {"several", "Gr\x81\xE1" "e \x8E\x94", u"Gr\u00FC\u00DFe \u00C4\u00F6"},
      {"accents", "caf\x82 \xA4", u"caf\u00E9 \u00F1"},
      {"empty", "", u""},
  };
  for (const OemCase& c : cases) {
    EXPECT_EQ(oem_to_ucs2(c.oem), c.units) << c.what;
    EXPECT_EQ(ucs2_to_oem(c.units), c.oem) << c.what;
    EXPECT_TRUE(oem_valid(c.oem)) << c.what;
  }
}

TEST_F(ConsoleTextTest, CharactersAreCountedByTheCodePage) {
  const std::string name = "M\x81ller";
  size_t length = 0;
  EXPECT_EQ(oem_decode(name.substr(1), &length), U'\u00FC');
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(oem_length(name), 6u);
  EXPECT_EQ(oem_offset(name, 2), 2u);
  EXPECT_EQ(oem_decode("", &length), 0u);
  EXPECT_EQ(length, 0u);
}

TEST_F(ConsoleTextTest, CharacterTheCodePageLacksBecomesTheDefault) {
  EXPECT_EQ(ucs2_to_oem(u"a\u4E2Db"), "a?b");
}

TEST_F(ConsoleTextTest, FilesAreMadeAndFoundByTheirOemNames) {
  TempDir dir;
  const std::string oem_name = "M\x81ller.txt";
  File* file = file_create((dir.path() + "/" + oem_name).c_str(), false);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file_write(file, "abc", 3));
  ASSERT_TRUE(file_close(file));
  // The system sees the character, not the byte.
  const std::wstring wide_dir(dir.path().begin(), dir.path().end());
  EXPECT_NE(GetFileAttributesW((wide_dir + L"\\M\u00FCller.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);

  // A file the system names is listed, and opened, by its OEM name.
  const HANDLE made = CreateFileW((wide_dir + L"\\Gr\u00FC\u00DFe.txt").c_str(), GENERIC_WRITE,
                                  0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  DirectoryListing* listing = directory_open(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> names;
  std::string name;
  int kind = 0;
  while (directory_next(listing, &name, &kind)) names.push_back(name);
  directory_close(listing);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Gr\x81\xE1" "e.txt", oem_name}));
  File* opened = file_open_read((dir.path() + "/Gr\x81\xE1" "e.txt").c_str());
  EXPECT_NE(opened, nullptr);
  if (opened != nullptr) file_close(opened);
}

}  // namespace
}  // namespace platform
