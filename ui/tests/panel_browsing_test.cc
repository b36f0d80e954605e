// Listing the layout in a panel, changing folders, the panel's title and folder text, and
// moving the other Ortolan panel out of a folder that goes away.
#include <sys/stat.h>

#include "platform/clock.h"
#include "ui/panel_browsing.h"
#include "ui/tests/panel_fixture.h"

namespace ortolan {

// Only PanelTest::put_names uses the answer, to give an item its folder attribute. stat follows
// symbolic links, so a link to a folder counts as one, while a path that cannot be examined counts
// as no folder.
bool PanelTest::is_folder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

using Names = std::vector<std::string>;

TEST_F(PanelTest, ListsTheRootWithoutParentAndFoldersWithIt) {
  ASSERT_EQ(make_dir_path("docs/old"), 0);
  ASSERT_EQ(make_dir_path("empty"), 0);
  test_support::write_file(local.file("a.txt"), "12345");
  ASSERT_EQ(add_file(local.file("a.txt").c_str(), "docs/a.txt"), 0);
  EXPECT_EQ(listing(), (Names{"docs/", "empty/"}));
  ASSERT_EQ(session.host.set_directory(panel, "docs", 0), 1);
  // Files and folders share one order by name: "a.txt" comes before "old/" although the folder was
  // made first.
  EXPECT_EQ(listing(), (Names{"../", "a.txt", "old/"}));
  // The panel is in "docs", which has no "empty" of its own, so this succeeds only if the leading
  // backslash makes the path start at the root.
  ASSERT_EQ(session.host.set_directory(panel, "\\empty", 0), 1);
  EXPECT_EQ(listing(), (Names{"../"}));
}

TEST_F(PanelTest, ItemsCarryAttributesSizesAndTimes) {
  ASSERT_EQ(make_dir_path("folder"), 0);
  test_support::write_file(local.file("f"), std::string(3000, 'z'));
  ASSERT_EQ(add_file(local.file("f").c_str(), "local"), 0);
  ASSERT_EQ(add_file(local.file("f").c_str(), "from-disc"), 0);
  ImageNode* imported = find_child(image_tree.root, "from-disc");
  // Both entries were added from the same 3000-byte file. Overwriting these fields makes this one
  // look as if it was read from a disc, so its size and time must come from the node.
  imported->on_disc = 1;
  imported->size = 5ull << 32 | 7;  // sizes beyond 32 bits keep their high part
  // Years count from 1900, so 126 is 2026. The last byte is the offset from GMT, and zero makes
  // the expected time plain UTC.
  const uint8_t date[7] = {126, 12, 16, 5, 6, 7, 0};
  std::memcpy(imported->recorded_date, date, 7);

  PluginPanelItem* items = nullptr;
  int count = 0;
  ASSERT_EQ(session.host.get_find_data(panel, &items, &count, 0), 1);
  ASSERT_EQ(count, 3);
  // folder, from-disc, local
  EXPECT_EQ(items[0].FindData.FileAttributes, 0x10u);
  EXPECT_EQ(items[0].FindData.FileSizeLow, 0u);
  EXPECT_EQ(items[0].FindData.LastWriteTime.LowDateTime, 0u);
  // The archive bit 0x20 plus the system bit 0x04. The local file below has the archive bit alone,
  // so the difference shows which entries are on the disc.
  EXPECT_EQ(items[1].FindData.FileAttributes, 0x24u);
  EXPECT_EQ(items[1].FindData.FileSizeHigh, 5u);
  EXPECT_EQ(items[1].FindData.FileSizeLow, 7u);
  // 2026-12-16 05:06:07 UTC in 100-ns intervals since 1601.
  const uint64_t ticks = (uint64_t{items[1].FindData.LastWriteTime.HighDateTime} << 32) |
                         items[1].FindData.LastWriteTime.LowDateTime;
  const int64_t unix_ms = platform::unix_ms_from_utc({2026, 12, 16, 5, 6, 7, 0});
  // One millisecond is 10000 intervals of 100 ns. The constant is the distance from 1601 to 1970
  // in those intervals.
  EXPECT_EQ(ticks, static_cast<uint64_t>(unix_ms) * 10000 + 116444736000000000ull);
  EXPECT_EQ(items[2].FindData.FileAttributes, 0x20u);
  EXPECT_EQ(items[2].FindData.FileSizeLow, 3000u);
  EXPECT_EQ(items[2].FindData.CreationTime.LowDateTime, 0u);
  EXPECT_EQ(items[2].FindData.AlternateFileName[0], '\0');
  // The array came from get_find_data and goes back with the same count, after the last read of
  // its items.
  session.host.free_find_data(panel, items, count);
}

TEST_F(PanelTest, SetDirectoryFailuresWarnUnlessQuiet) {
  ASSERT_EQ(make_dir_path("a"), 0);
  test_support::write_file(local.file("f"), "x");
  ASSERT_EQ(add_file(local.file("f").c_str(), "file"), 0);
  EXPECT_EQ(session.host.set_directory(panel, "..", 0), 1);  // at the root: stays
  const struct {
    std::string dir;
    // A status is also the number of its message text. An existing file gives the same status as a
    // missing name, but an overlong name has its own.
    int status;
  } failures[] = {{"missing", 6}, {"file", 6}, {std::string(255, 'n'), 8}};
  for (const auto& f : failures) {
    // The box is shown during the call, so its answer must be queued first. The quiet calls below
    // get no answer because they may show no box.
    session.ui.answer_message(0);
    EXPECT_EQ(session.host.set_directory(panel, f.dir.c_str(), 0), 0) << f.dir;
    EXPECT_EQ(session.ui.messages().back().lines[1], msg(f.status));
    for (int quiet : {OP_MODE_SILENT, OP_MODE_FIND}) {
      const size_t boxes = session.ui.messages().size();
      EXPECT_EQ(session.host.set_directory(panel, f.dir.c_str(), quiet), 0);
      EXPECT_EQ(session.ui.messages().size(), boxes);
    }
  }
  EXPECT_EQ(listing(), (Names{"a/", "file"}));  // still at the root
}

TEST_F(PanelTest, ListingWithoutAFolderFails) {
  // A handle that names no open panel has no folder.
  const PanelHandle closed = reinterpret_cast<PanelHandle>(2);
  PluginPanelItem* items = nullptr;
  // Starting from -1 proves that the failing call itself sets the count to 0.
  int count = -1;
  session.ui.answer_message(0);
  EXPECT_EQ(session.host.get_find_data(closed, &items, &count, 0), 0);
  EXPECT_EQ(session.ui.messages().back().lines[1], msg(6));
  EXPECT_EQ(items, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(session.host.get_find_data(closed, &items, &count, OP_MODE_SILENT), 0);
  EXPECT_EQ(session.ui.messages().size(), 1u);
}

TEST_F(PanelTest, TitleFolderTextAndKeyBar) {
  OpenPluginInfo info = session.host.open_plugin_info(panel);
  EXPECT_STREQ(info.CurDir, "\\");
  EXPECT_STREQ(info.PanelTitle, "Ortolan:\\");
  EXPECT_STREQ(info.Format, "Ortolan");
  EXPECT_EQ(info.Flags, 0x207u);
  EXPECT_EQ(info.HostFile, nullptr);
  EXPECT_EQ(info.InfoLinesNumber, 0);
  ASSERT_NE(info.KeyBar, nullptr);
  // An empty string and a null pointer differ here: the first blanks the label, the second leaves
  // the host's. Indexes are the key's number less one.
  EXPECT_STREQ(info.KeyBar->Titles[4], "");        // F5
  EXPECT_EQ(info.KeyBar->Titles[2], nullptr);      // F3 keeps the host's label
  for (int key : {2, 3, 4, 5}) EXPECT_STREQ(info.KeyBar->AltTitles[key], "") << key;
  for (int key : {0, 1, 2, 3}) EXPECT_STREQ(info.KeyBar->ShiftTitles[key], "") << key;
  EXPECT_EQ(info.KeyBar->ShiftTitles[4], nullptr);

  // Deep folders with long names are shown whole.
  const std::string deep = "docs/old/" + std::string(60, 'x') + "/" + std::string(60, 'y');
  std::string expected = "\\docs\\old\\" + std::string(60, 'x') + "\\" + std::string(60, 'y');
  std::string path = deep;
  for (int i = 0; i < 6; ++i) {
    path += "/" + std::string(64, 'a' + i);
    expected += "\\" + std::string(64, 'a' + i);
  }
  ASSERT_EQ(make_dir_path(path.c_str()), 0);
  ASSERT_EQ(session.host.set_directory(panel, path.c_str(), 0), 1);
  info = session.host.open_plugin_info(panel);
  EXPECT_EQ(std::string(info.CurDir), expected);
  // Guards the test itself: 131 characters before the loop and six times 65 from it make 521, so
  // the path really exceeds 511.
  EXPECT_GT(expected.size(), 511u);
  EXPECT_EQ(std::string(info.PanelTitle), "Ortolan:" + expected);
}

TEST_F(PanelTest, DeletingAFolderTheOtherPanelShowsMovesItOut) {
  const PanelHandle other = session.host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  ASSERT_EQ(other, reinterpret_cast<PanelHandle>(2));
  ASSERT_EQ(make_dir_path("a/b"), 0);
  ASSERT_EQ(make_dir_path("c"), 0);
  // The other panel is one level below the folder to be deleted, so moving it out must also work
  // for folders inside the deleted one.
  ASSERT_EQ(session.host.set_directory(other, "a/b", 0), 1);
  PluginPanelItem a = item("a", true);
  session.ui.answer_message(0);  // yes, delete
  ASSERT_EQ(session.host.delete_files(panel, &a, 1, 0), 1);
  // No "../" is listed, which is how the root differs from any other folder.
  EXPECT_EQ(listing(other), (Names{"c/"}));  // the other panel is back at the root

  // A panel showing an unrelated folder stays where it is.
  ASSERT_EQ(make_dir_path("d"), 0);
  ASSERT_EQ(session.host.set_directory(other, "c", 0), 1);
  PluginPanelItem d = item("d", true);
  session.ui.answer_message(0);
  ASSERT_EQ(session.host.delete_files(panel, &d, 1, 0), 1);
  EXPECT_EQ(session.host.open_plugin_info(other).CurDir, std::string("\\c"));
}

}  // namespace
}  // namespace ortolan
