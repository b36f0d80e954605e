// The layout read through the plug-in's panel and printed one entry a line: escaping of
// names, the attribute letters, and walking folders (also when the plug-in fails to list,
// enter or leave one), against the fake layout plug-in.
#include "host/scripted/layout_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/terminal_text.h"
#include "host/scripted/scripted_front_end.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::ScopedEnv;

const std::string kLayoutPlugin = HOST_TEST_LAYOUT_MODULE;

TEST(EscapedName, KeepsEveryEntryOnOneLineAndOneField) {
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"tab\there", "tab\\there"},
      {"two\nlines\r", "two\\nlines\\r"},
      {"back\\slash", "back\\\\slash"},
      {"a/b", "a\\x2fb"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
      {"Zürich", "Zürich"},
      {"c1\xC2\x85", "c1\\u0085"},
      {"bad\xFF\xC3", "bad\\xff\\xc3"},  // not UTF-8, byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(escaped_name(c.name), c.expected) << c.expected;
}

TEST(LayoutLine, PathSizeAndAttributeLettersSeparatedByTabs) {
  const struct {
    const char* path;
    bool folder;
    uint64_t size;
    uint32_t attributes;
    const char* expected;
  } cases[] = {
      {"docs/", true, 0, FILE_ATTRIBUTE_DIRECTORY, "docs/\t-\td----"},
      {"docs/a.txt", false, 12, FILE_ATTRIBUTE_ARCHIVE, "docs/a.txt\t12\t----a"},
      {"big.iso", false, 5000000000ULL, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM,
       "big.iso\t5000000000\t---sa"},
      {"x", false, 0, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, "x\t0\t-rh--"},
      {"y", false, 1, FILE_ATTRIBUTE_ARCHIVE | 0x80 | 0x1000, "y\t1\t----a+00001080"},
  };
  for (const auto& c : cases) {
    LayoutEntry entry;
    entry.path = c.path;
    entry.folder = c.folder;
    entry.size = c.size;
    entry.attributes = c.attributes;
    EXPECT_EQ(layout_line(entry), c.expected);
  }
}

class WalkLayoutTest : public ::testing::Test {
 protected:
  // Loads the fake layout plug-in (with `fault`), opens its panel and walks it.
  std::vector<std::string> walk(const char* fault = nullptr) {
    ScopedEnv fault_env("FAKE_LAYOUT_FAULT",
                        fault ? std::optional<std::string>(fault) : std::nullopt);
    std::string error;
    EXPECT_TRUE(host.load_module(kLayoutPlugin, &error)) << error;
    const PanelHandle panel = host.open_plugin(OPEN_FROM_DISK_MENU, 0);
    std::vector<std::string> lines;
    complete = walk_layout(
        host, panel, [&](const LayoutEntry& entry) { lines.push_back(layout_line(entry)); },
        &errors);
    // Where the panel ended up: the walk leaves it where it started.
    panel_folder = host.open_plugin_info(panel).CurDir;
    host.unload();
    return lines;
  }

  ScriptedFrontEnd front;
  PluginHost host{front};
  std::vector<std::string> errors;
  bool complete = false;
  std::string panel_folder;
};

TEST_F(WalkLayoutTest, ListsEveryEntryDepthFirstInThePanelsOrder) {
  EXPECT_EQ(walk(), (std::vector<std::string>{
                        "big.iso\t5000000000\t---sa",
                        "docs/\t-\td----",
                        "docs/old/\t-\td----",
                        "docs/readme.txt\t12\t----a",
                        "odd\\tname\\n.txt\t3\t----a",
                    }));
  EXPECT_TRUE(complete);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(panel_folder, "\\");
}

TEST_F(WalkLayoutTest, AFolderThatCannotBeListedOrEnteredIsReportedAndSkipped) {
  const std::vector<std::string> top = {"big.iso\t5000000000\t---sa", "docs/\t-\td----",
                                        "odd\\tname\\n.txt\t3\t----a"};
  EXPECT_EQ(walk("list"), top);
  EXPECT_FALSE(complete);
  EXPECT_EQ(errors, std::vector<std::string>{
                        "cannot list /docs/: the plug-in gave no listing of its panel"});

  errors.clear();
  EXPECT_EQ(walk("enter"), top);
  EXPECT_FALSE(complete);
  EXPECT_EQ(errors, std::vector<std::string>{"cannot enter /docs/"});
}

TEST_F(WalkLayoutTest, APanelThatCannotGoBackUpStopsTheWalk) {
  EXPECT_EQ(walk("up"), (std::vector<std::string>{"big.iso\t5000000000\t---sa", "docs/\t-\td----",
                                                  "docs/old/\t-\td----"}));
  EXPECT_FALSE(complete);
  EXPECT_EQ(errors,
            std::vector<std::string>{"cannot go back up from /docs/old/; the listing stops here"});
}

TEST(LayoutSummary, CountsFoldersFilesAndTheirBytes) {
  LayoutSummary summary;
  summary.add({"a/", true, 0, FILE_ATTRIBUTE_DIRECTORY});
  summary.add({"a/b", false, 5000000000ULL, FILE_ATTRIBUTE_ARCHIVE});
  summary.add({"c", false, 7, FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(summary.folders, 1u);
  EXPECT_EQ(summary.files, 2u);
  EXPECT_EQ(summary.bytes, 5000000007ULL);
}

}  // namespace
}  // namespace host
