// The local file panel: what it lists and how, selecting and the cursor by name, and the
// plug-in steering it through Control (set the other panel's folder, update it).
#include "host/core/local_panel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/panels.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::TempDir;
using test_support::write_file;

uint64_t ticks(const FileTime& time) {
  return (uint64_t{time.HighDateTime} << 32) | time.LowDateTime;
}

std::vector<std::string> names_of(const std::vector<PluginPanelItem>& items) {
  std::vector<std::string> names;
  for (const PluginPanelItem& item : items) names.push_back(item_name(item));
  return names;
}

const PluginPanelItem& item_called(const std::vector<PluginPanelItem>& items,
                                   const std::string& name) {
  for (const PluginPanelItem& item : items) {
    if (item_name(item) == name) return item;
  }
  static const PluginPanelItem kNone{};
  ADD_FAILURE() << "no item " << name;
  return kNone;
}

void set_modified(const std::string& path, int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                             {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileTimeFromUnix, CountsHundredsOfNanosecondsSince1601) {
  constexpr uint64_t k1970 = 116444736000000000ULL;  // 1970-01-01 in file-time ticks
  const struct {
    int64_t seconds;
    int64_t nanoseconds;
    uint64_t expected;
  } cases[] = {
      {0, 0, k1970},
      {0, 199, k1970 + 1},       // below 100 ns is dropped
      {1, -1, k1970 + 9999999},  // nanoseconds carry into seconds
      {1700000000, 123456700, 133444736001234567ULL},
      {-11644473600, 0, 0},            // 1601-01-01 itself
      {-11644473601, 0, 0},            // before 1601: the earliest
      {INT64_MAX / 2, 0, UINT64_MAX},  // past the last one: the latest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticks(file_time_from_unix(c.seconds, c.nanoseconds)), c.expected)
        << c.seconds << " s " << c.nanoseconds << " ns";
  }
}

class LocalFolderTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  TempDir dir;
};

TEST_F(LocalFolderTest, ListsFoldersFirstThenFilesByNameWithParentOnTop) {
  for (const char* folder : {"Zdir", "adir"}) std::filesystem::create_directory(path(folder));
  for (const char* file : {"b.txt", "a.txt", "A.txt", ".hidden", "_x"}) {
    ASSERT_TRUE(write_file(path(file), "x"));
  }
  std::vector<PluginPanelItem> items;
  std::string error;
  ASSERT_TRUE(list_local_folder(dir.path(), &items, nullptr, &error)) << error;
  EXPECT_EQ(names_of(items), (std::vector<std::string>{"..", "adir", "Zdir", ".hidden", "_x",
                                                       "A.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(items[0].FindData.FileAttributes, uint32_t{FILE_ATTRIBUTE_DIRECTORY});

  ASSERT_TRUE(list_local_folder("/", &items, nullptr, &error)) << error;
  EXPECT_FALSE(items.empty());
  for (const PluginPanelItem& item : items) EXPECT_NE(item_name(item), "..");
}

TEST_F(LocalFolderTest, ItemsCarryAttributesSizeAndTime) {
  std::filesystem::create_directory(path("folder"));
  ASSERT_TRUE(write_file(path("plain.txt"), "12345"));
  ASSERT_TRUE(write_file(path(".dotfile"), ""));
  ASSERT_TRUE(write_file(path("locked.txt"), "x"));
  ASSERT_EQ(chmod(path("locked.txt").c_str(), 0444), 0);
  {
    // Sparse: no space is used, but the size needs the high half.
    std::FILE* big = std::fopen(path("big.bin").c_str(), "w");
    ASSERT_NE(big, nullptr);
    std::fclose(big);
    std::filesystem::resize_file(path("big.bin"), 5000000000ULL);
  }
  std::filesystem::create_directory_symlink(path("folder"), path("to_folder"));
  std::filesystem::create_symlink(path("gone"), path("dangling"));
  set_modified(path("plain.txt"), 0, 0);

  std::vector<PluginPanelItem> items;
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(list_local_folder(dir.path(), &items, &skipped, &error)) << error;
  EXPECT_TRUE(skipped.empty());

  const struct {
    const char* name;
    uint32_t attributes;
    uint64_t size;
  } cases[] = {
      {"folder", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"to_folder", FILE_ATTRIBUTE_DIRECTORY, 0},  // links are followed
      {"plain.txt", FILE_ATTRIBUTE_ARCHIVE, 5},
      {".dotfile", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {"locked.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1},
      {"big.bin", FILE_ATTRIBUTE_ARCHIVE, 5000000000ULL},
      {"dangling", FILE_ATTRIBUTE_ARCHIVE, 0},  // still an entry of the folder
  };
  for (const auto& c : cases) {
    const FileFindData& data = item_called(items, c.name).FindData;
    EXPECT_EQ(data.FileAttributes, c.attributes) << c.name;
    EXPECT_EQ((uint64_t{data.FileSizeHigh} << 32) | data.FileSizeLow, c.size) << c.name;
  }
  EXPECT_EQ(ticks(item_called(items, "plain.txt").FindData.LastWriteTime), 116444736000000000ULL);
}

TEST_F(LocalFolderTest, ANameTooLongForAnItemIsRefusedNotCut) {
  PluginPanelItem item;
  std::string error;
  const std::string longest(PANEL_NAME_SIZE - 1, 'n');
  // Such names cannot exist here; the item refuses them before looking.
  EXPECT_FALSE(local_item(dir.path(), longest + "n", &item, &error));
  EXPECT_NE(error.find("longer than a panel item holds"), std::string::npos) << error;
  EXPECT_FALSE(local_item(dir.path(), "missing", &item, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(LocalFolderTest, ShowingAFolderThatCannotBeListedLeavesThePanel) {
  ASSERT_TRUE(write_file(path("file"), "x"));
  PanelState panel;
  std::string error;
  ASSERT_TRUE(show_local_folder(panel, dir.path(), &error)) << error;
  panel.selected = {1};
  const std::vector<std::string> before = names_of(panel.items);

  for (const std::string& bad :
       {path("missing"), path("file"), "/" + std::string(PANEL_DIR_SIZE, 'x'), std::string()}) {
    error.clear();
    EXPECT_FALSE(show_local_folder(panel, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(panel.directory, dir.path());
    EXPECT_EQ(names_of(panel.items), before);
    EXPECT_EQ(panel.selected, std::vector<int>{1});
  }
}

TEST_F(LocalFolderTest, SelectionAndCursorGoByName) {
  for (const char* file : {"a", "b", "c"}) ASSERT_TRUE(write_file(path(file), ""));
  PanelState panel;
  std::string error, missing;
  ASSERT_TRUE(show_local_folder(panel, dir.path(), &error)) << error;
  EXPECT_TRUE(panel.is_local);
  EXPECT_TRUE(panel.selected.empty());

  ASSERT_TRUE(select_items_by_name(panel, {"c", "a", "c"}, &missing));
  EXPECT_EQ(panel.selected, (std::vector<int>{1, 3}));  // panel order, once each
  EXPECT_FALSE(select_items_by_name(panel, {"b", "nope"}, &missing));
  EXPECT_EQ(missing, "nope");
  EXPECT_EQ(panel.selected, (std::vector<int>{1, 3}));

  EXPECT_TRUE(set_current_item_by_name(panel, "b"));
  EXPECT_EQ(panel.current_item, 2);
  EXPECT_FALSE(set_current_item_by_name(panel, "nope"));
  EXPECT_EQ(panel.current_item, 2);

  // Read again after a change on disk: the marks stay on their names.
  ASSERT_TRUE(write_file(path("0first"), ""));
  std::filesystem::remove(path("a"));
  ASSERT_TRUE(refresh_local_panel(panel, &error)) << error;
  EXPECT_EQ(names_of(panel.items), (std::vector<std::string>{"..", "0first", "b", "c"}));
  EXPECT_EQ(panel.selected, std::vector<int>{3});
  EXPECT_EQ(panel.current_item, 2);
}

// The plug-in steering a local other panel through Control.
class LocalOtherPanelTest : public LocalFolderTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(path("one/two"));
    ASSERT_TRUE(write_file(path("one/two/inner.txt"), "abc"));
    ASSERT_TRUE(write_file(path("one/file.txt"), ""));
    std::string error;
    ASSERT_TRUE(show_local_folder(panels.other, path("one"), &error)) << error;
  }
  // The other panel as the plug-in reads it.
  std::vector<std::string> reported() {
    PanelInfo info;
    EXPECT_EQ(control_panels(panels, CONTROL_GET_OTHER_PANEL_INFO, &info), 1);
    std::vector<std::string> names{info.CurDir};
    for (int i = 0; i < info.ItemsNumber; ++i)
      names.push_back(info.PanelItems[i].FindData.FileName);
    return names;
  }
  Panels panels;
};

TEST_F(LocalOtherPanelTest, SettingItsFolderListsThatFolder) {
  char relative[] = "two";
  EXPECT_EQ(control_panels(panels, CONTROL_SET_OTHER_PANEL_DIR, relative), 1);
  EXPECT_EQ(reported(), (std::vector<std::string>{path("one/two"), "..", "inner.txt"}));

  std::string up = path("one/two/../..");
  EXPECT_EQ(control_panels(panels, CONTROL_SET_OTHER_PANEL_DIR, up.data()), 1);
  EXPECT_EQ(reported(), (std::vector<std::string>{dir.path(), "..", "one"}));
}

TEST_F(LocalOtherPanelTest, AFolderThatIsNotThereIsRefusedAndThePanelStays) {
  const std::vector<std::string> before = reported();
  std::string missing = path("nowhere");
  std::string file = path("one/file.txt");
  char empty[] = "";
  for (char* text : {missing.data(), file.data(), empty}) {
    EXPECT_EQ(control_panels(panels, CONTROL_SET_OTHER_PANEL_DIR, text), 0) << text;
    EXPECT_EQ(reported(), before);
  }
}

TEST_F(LocalOtherPanelTest, UpdateReadsTheFolderAgain) {
  ASSERT_TRUE(write_file(path("one/new.txt"), ""));
  EXPECT_EQ(reported(), (std::vector<std::string>{path("one"), "..", "two", "file.txt"}));
  EXPECT_EQ(control_panels(panels, CONTROL_UPDATE_OTHER_PANEL, nullptr), 1);
  EXPECT_EQ(reported(),
            (std::vector<std::string>{path("one"), "..", "two", "file.txt", "new.txt"}));
  EXPECT_EQ(panels.other.update_requests, 1);
}

}  // namespace
}  // namespace host
