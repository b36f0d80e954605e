// Control against the host's panels: the panel information the plug-in reads and the
// requests it makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/core/panels.h"

namespace host {
namespace {

PluginPanelItem item_named(const std::string& name) {
  PluginPanelItem item{};
  std::snprintf(item.FindData.FileName, sizeof item.FindData.FileName, "%s", name.c_str());
  return item;
}

std::vector<std::string> names(const PluginPanelItem* items, int count) {
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.emplace_back(items[i].FindData.FileName);
  return result;
}

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panels.active.is_plugin = true;
    panels.active.directory = "/layout";
    panels.active.items = {item_named("a"), item_named("b"), item_named("c")};
    panels.other.directory = "/home/user";
    panels.other.items = {item_named("x")};
  }
  Panels panels;
  PanelInfo info;
};

TEST_F(PanelsTest, ReportsTheActivePanel) {
  panels.active.current_item = 2;
  ASSERT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, &info), 1);
  EXPECT_EQ(info.Plugin, 1);
  EXPECT_EQ(info.Focus, 1);
  EXPECT_EQ(info.PanelItems, panels.active.items.data());
  EXPECT_EQ(info.ItemsNumber, 3);
  EXPECT_EQ(info.CurrentItem, 2);
  EXPECT_STREQ(info.CurDir, "/layout");
}

TEST_F(PanelsTest, ReportsTheOtherPanel) {
  ASSERT_EQ(control_panels(panels, CONTROL_GET_OTHER_PANEL_INFO, &info), 1);
  EXPECT_EQ(info.Plugin, 0);
  EXPECT_EQ(info.Focus, 0);
  EXPECT_EQ(names(info.PanelItems, info.ItemsNumber), std::vector<std::string>{"x"});
  EXPECT_STREQ(info.CurDir, "/home/user");
}

TEST_F(PanelsTest, SelectionFallsBackToTheCurrentItem) {
  const struct {
    std::vector<int> selected;
    int current;
    std::vector<std::string> expected;
  } cases[] = {
      {{0, 2}, 1, {"a", "c"}},
      {{}, 1, {"b"}},      // nothing selected: the item under the cursor
      {{7, -1}, 0, {"a"}},  // indexes outside the list are ignored
  };
  for (const auto& c : cases) {
    panels.active.selected = c.selected;
    panels.active.current_item = c.current;
    ASSERT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, &info), 1);
    EXPECT_EQ(names(info.SelectedItems, info.SelectedItemsNumber), c.expected);
  }
}

TEST_F(PanelsTest, EmptyPanelHasNoSelection) {
  panels.active.items.clear();
  ASSERT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, &info), 1);
  EXPECT_EQ(info.ItemsNumber, 0);
  EXPECT_EQ(info.SelectedItemsNumber, 0);
  EXPECT_EQ(info.SelectedItems, nullptr);
}

TEST_F(PanelsTest, FolderThatDoesNotFitIsRefusedNotCut) {
  panels.active.directory = "/" + std::string(PANEL_DIR_SIZE - 2, 'd');  // just fits
  ASSERT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, &info), 1);
  EXPECT_EQ(std::string(info.CurDir), panels.active.directory);

  panels.active.directory += "d";
  EXPECT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, &info), 0);
  EXPECT_STREQ(info.CurDir, "");
  EXPECT_EQ(info.ItemsNumber, 0);
}

TEST_F(PanelsTest, CountsRequestsAndSetsTheOtherFolder) {
  EXPECT_EQ(control_panels(panels, CONTROL_UPDATE_PANEL, nullptr), 1);
  EXPECT_EQ(control_panels(panels, CONTROL_UPDATE_OTHER_PANEL, nullptr), 1);
  EXPECT_EQ(control_panels(panels, CONTROL_UPDATE_OTHER_PANEL, nullptr), 1);
  EXPECT_EQ(control_panels(panels, CONTROL_REDRAW_PANEL, nullptr), 1);
  EXPECT_EQ(control_panels(panels, CONTROL_REDRAW_OTHER_PANEL, nullptr), 1);
  EXPECT_EQ(panels.active.update_requests, 1);
  EXPECT_EQ(panels.other.update_requests, 2);
  EXPECT_EQ(panels.active.redraw_requests, 1);
  EXPECT_EQ(panels.other.redraw_requests, 1);

  char folder[] = "/mnt/disc image";
  EXPECT_EQ(control_panels(panels, CONTROL_SET_OTHER_PANEL_DIR, folder), 1);
  EXPECT_EQ(panels.other.directory, "/mnt/disc image");
  EXPECT_EQ(panels.active.directory, "/layout");
}

TEST_F(PanelsTest, UnknownCommandsAndMissingParametersDoNothing) {
  for (int command : {0, 8, -1, 1000}) {
    EXPECT_EQ(control_panels(panels, command, &info), 0) << command;
  }
  EXPECT_EQ(control_panels(panels, CONTROL_GET_PANEL_INFO, nullptr), 0);
  EXPECT_EQ(control_panels(panels, CONTROL_SET_OTHER_PANEL_DIR, nullptr), 0);
  EXPECT_EQ(panels.other.directory, "/home/user");
}

}  // namespace
}  // namespace host
