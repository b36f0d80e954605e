// The plug-in linked into the test and run by the scripted host with one Ortolan panel
// open, and a local folder to copy from.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "host/core/panels.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "tree/image_tree.h"

namespace ortolan {

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.attach(test_support::in_process_entry_points());
    panel = session.host.open_plugin(OPEN_FROM_DISK_MENU, 0);
    ASSERT_EQ(panel, reinterpret_cast<PanelHandle>(1));
  }

  // A panel item as a local panel hands it over.
  static PluginPanelItem item(const std::string& name, bool folder = false) {
    PluginPanelItem result{};
    std::strncpy(result.FindData.FileName, name.c_str(), sizeof result.FindData.FileName - 1);
    if (folder) result.FindData.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    result.Flags = PANEL_ITEM_SELECTED;
    return result;
  }

  // Copies entries of the local folder `from` into the panel, as F5 from a local panel
  // does; returns PutFiles' result. `items` get back their selection flags.
  int put(const std::string& from, std::vector<PluginPanelItem>& items, int op_mode = 0,
          int move = 0) {
    char saved[4096];
    EXPECT_NE(getcwd(saved, sizeof saved), nullptr);
    EXPECT_EQ(chdir(from.c_str()), 0);
    const int result = session.host.put_files(panel, items.data(),
                                              static_cast<int>(items.size()), move, op_mode);
    EXPECT_EQ(chdir(saved), 0);
    return result;
  }

  int put_names(const std::string& from, const std::vector<std::string>& names,
                int op_mode = 0) {
    std::vector<PluginPanelItem> items;
    for (const auto& name : names) items.push_back(item(name, is_folder(from + "/" + name)));
    return put(from, items, op_mode);
  }

  static bool is_folder(const std::string& path);

  // The panel's listing: "name" for files, "name/" for folders.
  std::vector<std::string> listing(PanelHandle handle = nullptr) {
    PluginPanelItem* items = nullptr;
    int count = 0;
    std::vector<std::string> names;
    if (session.host.get_find_data(handle ? handle : panel, &items, &count, 0) == 0) return names;
    for (int i = 0; i < count; ++i) {
      const bool folder = items[i].FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      names.push_back(std::string(items[i].FindData.FileName) + (folder ? "/" : ""));
    }
    session.host.free_find_data(handle ? handle : panel, items, count);
    return names;
  }

  // Every entry of the layout, depth first: "path" or "path/".
  static std::string layout(const ImageNode* folder = nullptr, const std::string& prefix = "") {
    if (folder == nullptr) folder = image_tree.root;
    std::string out;
    for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      out += prefix + child->long_name + (child->is_directory() ? "/" : "") + " ";
      if (child->is_directory()) out += layout(child, prefix + child->long_name + "/");
    }
    return out;
  }

  // Makes the active panel show the plug-in's listing of its current folder, with the
  // cursor on `current` and `selected` selected.
  void show_in_active_panel(const std::string& current,
                            const std::vector<std::string>& selected = {}) {
    host::PanelState& active = session.host.panels().active;
    active.is_plugin = true;
    active.items.clear();
    PluginPanelItem* items = nullptr;
    int count = 0;
    ASSERT_EQ(session.host.get_find_data(panel, &items, &count, 0), 1);
    active.items.assign(items, items + count);
    session.host.free_find_data(panel, items, count);
    active.selected.clear();
    std::string missing;
    if (!selected.empty()) {
      ASSERT_TRUE(host::select_items_by_name(active, selected, &missing)) << missing;
    }
    if (!current.empty()) {
      ASSERT_TRUE(host::set_current_item_by_name(active, current)) << current;
    }
  }

  std::string msg(int id) { return session.msg(id); }

  test_support::PluginSession session;
  test_support::TempDir local;
  PanelHandle panel = nullptr;
};

}  // namespace ortolan
