// The host's operations on a plug-in's panel, against the fake layout plug-in: copying
// local entries in as the copy key does, reading back what the plug-in left selected,
// creating folders and deleting items.
#include "host/core/plugin_panel_ops.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/scripted/scripted_front_end.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::TempDir;
using test_support::write_file;

const std::string kLayoutPlugin = HOST_TEST_LAYOUT_MODULE;
const std::string kMinimalPlugin = std::string(HOST_TEST_MODULE_DIR) + "/fake_plugin_minimal.so";

std::vector<std::string> names_of(const PanelState& panel) {
  std::vector<std::string> names;
  for (const PluginPanelItem& item : panel.items) names.push_back(item_name(item));
  return names;
}

std::vector<std::string> selected_names(const PanelState& panel) {
  std::vector<std::string> names;
  for (int index : panel.selected)
    names.push_back(item_name(panel.items[static_cast<size_t>(index)]));
  return names;
}

// What the loaded fake plug-in's last PutFiles was handed.
std::string put_files_log() {
  void* module = dlopen(kLayoutPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return "(module not loaded)";
  auto log = reinterpret_cast<const char* (*)()>(dlsym(module, "FakeLayoutPutFilesLog"));
  std::string text = log ? log() : "(no log)";
  dlclose(module);
  return text;
}

class PluginPanelOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::current_path(elsewhere.path());
    std::string error;
    ASSERT_TRUE(host.load_module(kLayoutPlugin, &error)) << error;
    panel = host.open_plugin(OPEN_FROM_DISK_MENU, 0);
    ASSERT_NE(panel, PANEL_NONE);
    ASSERT_TRUE(relist_plugin_panel(host, panel, &error)) << error;
  }
  void TearDown() override {
    host.unload();
    std::filesystem::current_path(old_cwd);
    EXPECT_TRUE(host.protocol_errors().empty()) << host.protocol_errors()[0];
    EXPECT_TRUE(front.unexpected().empty()) << front.unexpected()[0];
  }
  std::string local(const std::string& name) const { return source.file(name); }

  std::filesystem::path old_cwd = std::filesystem::current_path();
  TempDir source;
  TempDir elsewhere;  // the current folder before and after each operation
  ScriptedFrontEnd front;
  PluginHost host{front};
  PanelHandle panel = PANEL_NONE;
};

TEST_F(PluginPanelOpsTest, CopyHandsTheSelectedEntriesOverFromTheirFolder) {
  std::filesystem::create_directory(local("sub"));
  ASSERT_TRUE(write_file(local("sub/inner.txt"), "1234"));
  ASSERT_TRUE(write_file(local("a.txt"), "12"));
  ASSERT_TRUE(write_file(local("not copied"), ""));

  const CopyOutcome outcome = copy_to_plugin(host, panel, source.path(), {"sub", "a.txt"});
  EXPECT_TRUE(outcome.put_files_called);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.problems.empty()) << outcome.problems[0];
  EXPECT_TRUE(outcome.left_selected.empty());
  // The plug-in ran in the folder, with the items in the order asked, all selected.
  EXPECT_EQ(put_files_log(), "cwd=" + source.path() +
                                 "\n"
                                 "item=sub attributes=10 selected=1\n"
                                 "item=a.txt attributes=20 selected=1\n");
  EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());

  // Both panels were read again.
  EXPECT_EQ(names_of(host.panels().active),
            (std::vector<std::string>{"a.txt", "big.iso", "docs", "odd\tname\n.txt", "sub"}));
  EXPECT_EQ(host.panels().active.directory, "\\");
  const PanelState& other = host.panels().other;
  EXPECT_TRUE(other.is_local);
  EXPECT_EQ(other.directory, source.path());
  EXPECT_TRUE(other.selected.empty());
  EXPECT_EQ(names_of(other), (std::vector<std::string>{"..", "sub", "a.txt", "not copied"}));
}

TEST_F(PluginPanelOpsTest, WhatThePluginDidNotTakeInStaysSelected) {
  std::filesystem::create_directory(local("docs"));
  ASSERT_TRUE(write_file(local("docs/readme.txt"), "clashes"));
  ASSERT_TRUE(write_file(local("bad;name.txt"), ""));
  ASSERT_TRUE(write_file(local("fine.txt"), ""));
  std::filesystem::create_symlink(local("gone"), local("unreadable"));
  front.answer_message(3);  // the clash inside docs: leave it out
  front.answer_message(1);  // the name not allowed: leave it out
  front.answer_message(0);  // the file that cannot be read: its only button

  const CopyOutcome outcome = copy_to_plugin(host, panel, source.path(),
                                             {"docs", "bad;name.txt", "unreadable", "fine.txt"});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.left_selected, (std::vector<std::string>{"bad;name.txt", "unreadable"}));
  EXPECT_EQ(selected_names(host.panels().other),
            (std::vector<std::string>{"bad;name.txt", "unreadable"}));

  ASSERT_EQ(front.messages().size(), 3u);
  EXPECT_EQ(front.messages()[0].buttons(),
            (std::vector<std::string>{"Replace", "Replace all", "Give another name", "Leave out",
                                      "Stop"}));
  EXPECT_EQ(front.messages()[0].body()[1], local("docs/readme.txt"));
  EXPECT_EQ(front.messages()[1].body()[1], "bad;name.txt");
  EXPECT_EQ(front.messages()[2].body()[1], local("unreadable"));
}

TEST_F(PluginPanelOpsTest, CancelAtAQuestionLeavesTheRestSelected) {
  ASSERT_TRUE(write_file(local("big.iso"), "clashes"));
  ASSERT_TRUE(write_file(local("after.txt"), ""));
  front.answer_message(-1);
  const CopyOutcome outcome = copy_to_plugin(host, panel, source.path(), {"big.iso", "after.txt"});
  EXPECT_EQ(outcome.result, -2);
  EXPECT_EQ(outcome.left_selected, (std::vector<std::string>{"big.iso", "after.txt"}));
  EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());
}

TEST_F(PluginPanelOpsTest, MovingIsPassedOnAndRefusedByThePlugin) {
  ASSERT_TRUE(write_file(local("a.txt"), ""));
  front.answer_message(0);
  const CopyOutcome outcome = copy_to_plugin(host, panel, source.path(), {"a.txt"}, true);
  EXPECT_TRUE(outcome.put_files_called);
  EXPECT_EQ(outcome.left_selected, std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(std::filesystem::exists(local("a.txt")));
  ASSERT_EQ(front.messages().size(), 1u);
  EXPECT_EQ(front.messages()[0].body()[0], "Moving is not done here.");
}

TEST_F(PluginPanelOpsTest, NamesNotInTheFolderAreRefusedTheOthersCopied) {
  ASSERT_TRUE(write_file(local("a.txt"), ""));
  CopyOutcome outcome = copy_to_plugin(host, panel, source.path(), {"missing", "a.txt", ".."});
  EXPECT_EQ(outcome.offered, std::vector<std::string>{"a.txt"});
  ASSERT_EQ(outcome.problems.size(), 2u);
  EXPECT_EQ(outcome.problems[0], local("missing") + ": not an entry of the folder");
  EXPECT_EQ(outcome.problems[1], local("..") + ": not an entry of the folder");
  EXPECT_EQ(names_of(host.panels().active)[0], "a.txt");

  const std::string log_before = put_files_log();
  for (const std::string& folder : {source.path(), source.file("no such folder")}) {
    outcome = copy_to_plugin(host, panel, folder, {"missing"});
    EXPECT_FALSE(outcome.put_files_called) << folder;
    EXPECT_EQ(outcome.problems.size(), 1u) << folder;
  }
  EXPECT_EQ(put_files_log(), log_before);
  EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());
}

TEST_F(PluginPanelOpsTest, MakeDirectoryAndDeleteReadThePanelAgain) {
  std::string final_name, error;
  EXPECT_EQ(make_directory_in_plugin(host, panel, "new", 0, &final_name, &error), 1) << error;
  EXPECT_EQ(final_name, "new");
  EXPECT_EQ(names_of(host.panels().active),
            (std::vector<std::string>{"big.iso", "docs", "new", "odd\tname\n.txt"}));

  EXPECT_EQ(make_directory_in_plugin(host, panel, std::string(MAKE_DIRECTORY_NAME_SIZE, 'n'), 0,
                                     &final_name, &error),
            0);
  EXPECT_NE(error.find("longer than the plug-in takes"), std::string::npos) << error;

  EXPECT_EQ(delete_in_plugin(host, panel, {"new", "big.iso"}, 0, &error), 1) << error;
  EXPECT_EQ(names_of(host.panels().active), (std::vector<std::string>{"docs", "odd\tname\n.txt"}));
  error.clear();
  EXPECT_EQ(delete_in_plugin(host, panel, {"docs", "nope"}, 0, &error), 0);
  EXPECT_EQ(error, "nope: not an item of the plug-in's panel");
  EXPECT_EQ(names_of(host.panels().active), (std::vector<std::string>{"docs", "odd\tname\n.txt"}));
}

TEST_F(PluginPanelOpsTest, RelistingFollowsThePanelsFolderAndKeepsMarksByName) {
  PanelState& active = host.panels().active;
  active.current_item = 1;  // docs
  active.selected = {0};    // big.iso
  ASSERT_EQ(host.set_directory(panel, "docs", 0), 1);
  std::string error;
  ASSERT_TRUE(relist_plugin_panel(host, panel, &error)) << error;
  EXPECT_EQ(active.directory, "\\docs");
  EXPECT_EQ(names_of(active), (std::vector<std::string>{"..", "old", "readme.txt"}));
  EXPECT_TRUE(active.selected.empty());
  EXPECT_EQ(active.current_item, 0);

  active.current_item = 2;
  active.selected = {1};
  std::string final_name;
  make_directory_in_plugin(host, panel, "aaa", 0, &final_name, &error);
  EXPECT_EQ(names_of(active), (std::vector<std::string>{"..", "aaa", "old", "readme.txt"}));
  EXPECT_EQ(active.current_item, 3);
  EXPECT_EQ(selected_names(active), std::vector<std::string>{"old"});
}

TEST(PluginPanelWithoutListing, IsReportedAndLeftEmpty) {
  ScriptedFrontEnd front;
  PluginHost host(front);
  std::string error;
  ASSERT_TRUE(host.load_module(kMinimalPlugin, &error)) << error;
  host.panels().active.items.resize(3);
  EXPECT_FALSE(relist_plugin_panel(host, PANEL_NONE, &error));
  EXPECT_EQ(error, "the plug-in gave no listing of its panel");
  EXPECT_TRUE(host.panels().active.items.empty());
  EXPECT_TRUE(host.panels().active.is_plugin);
  host.unload();
}

}  // namespace
}  // namespace host
