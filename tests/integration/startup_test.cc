// Loading the plug-in module in the host: start-up, the SCSI layer or its fallback, the
// menus, panel instances and unload, all through the real module boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/plugin_session.h"

namespace {

using test_support::PluginSession;

TEST(StartupTest, LoadsQuietlyAndCreatesItsSettings) {
  PluginSession session;
  session.load_module();
  EXPECT_TRUE(session.ui.messages().empty());
  // The settings key was created at start-up with all 32 values.
  bool created = false;
  platform::RegistryKey* key = platform::registry_open("Software\\Ortolan Plugin", &created);
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(created);
  for (const char* name : {"blank_drive_n", "file_name", "vol_label", "buf_size", "write_letter"}) {
    char buffer[256];
    EXPECT_TRUE(platform::registry_get(key, name, buffer, sizeof buffer)) << name;
  }
  platform::registry_close(key);
}

TEST(StartupTest, ReportsItsMenus) {
  PluginSession session;
  session.load_module();
  const PluginInfo info = session.host.plugin_info();
  ASSERT_EQ(info.DiskMenuStringsNumber, 1);
  EXPECT_STREQ(info.DiskMenuStrings[0], "Ortolan");
  EXPECT_EQ(info.DiskMenuNumbers, nullptr);
  ASSERT_EQ(info.PluginMenuStringsNumber, 3);
  EXPECT_EQ(info.PluginMenuStrings[0], session.msg(71));
  EXPECT_EQ(info.PluginMenuStrings[1], session.msg(78));
  EXPECT_EQ(info.PluginMenuStrings[2], session.msg(48));
  ASSERT_EQ(info.PluginConfigStringsNumber, 1);
  EXPECT_EQ(info.PluginConfigStrings[0], session.msg(27));
  EXPECT_EQ(info.CommandPrefix, nullptr);
  EXPECT_EQ(info.Flags, 0u);
}

// The SCSI layer cannot be used: one warning, then the plug-in goes on without recorders.
class AspiFallbackTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AspiFallbackTest, WarnsOnceAndGoesOn) {
  PluginSession session(GetParam());
  session.ui.answer_message(0);
  session.load_module();
  ASSERT_EQ(session.ui.messages().size(), 1u);
  const host::MessageBox& box = session.ui.messages()[0];
  EXPECT_EQ(box.flags, 1u);
  EXPECT_TRUE(box.help_topic.empty());
  EXPECT_EQ(box.button_count, 1);
  const std::vector<std::string> expected = {"Ortolan", session.msg(17), session.msg(19)};
  EXPECT_EQ(box.lines, expected);

  // Still usable: menus, panels, and the settings were loaded (and are saved at unload).
  EXPECT_EQ(session.host.plugin_info().PluginMenuStringsNumber, 3);
  EXPECT_EQ(session.host.open_plugin(OPEN_FROM_DISK_MENU, 0), reinterpret_cast<PanelHandle>(1));
  session.unload();
  EXPECT_EQ(session.ui.messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, AspiFallbackTest,
    ::testing::Values(std::string("/nonexistent/libwnaspi32.so"),
                      test_support::module_path("aspi_support_only")),
    [](const auto& info) { return info.index == 0 ? "NoLibrary" : "NoSendEntryPoint"; });

TEST(PanelInstanceTest, HandlesSelectTheirOwnSlots) {
  PluginSession session;
  session.load_module();
  auto handle = [](intptr_t n) { return reinterpret_cast<PanelHandle>(n); };
  auto& host = session.host;
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), handle(1));
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), handle(2));
  // The host has two panels: a third instance is refused.
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  // Closing handle 1 frees exactly its slot: the next panel gets it, not handle 2's.
  host.close_plugin(handle(1));
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), handle(1));
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  // Handles that name no open instance change nothing.
  host.close_plugin(handle(7));
  host.close_plugin(PANEL_NONE);
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  host.close_plugin(handle(2));
  host.close_plugin(handle(2));  // twice: the second close finds nothing open
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), handle(2));
  EXPECT_TRUE(session.ui.messages().empty());
}

TEST(PanelInstanceTest, MenuCommandsAndUnknownSourcesOpenNoPanel) {
  PluginSession session;
  session.load_module();
  for (intptr_t item : {3, 4, 100, -1}) {
    EXPECT_EQ(session.host.open_plugin(OPEN_FROM_PLUGINS_MENU, item), PANEL_NONE) << item;
  }
  EXPECT_EQ(session.host.open_plugin(5, 0), PANEL_NONE);
  EXPECT_TRUE(session.ui.messages().empty());
  EXPECT_TRUE(session.ui.dialogs().empty());
}

TEST(UnloadTest, SavesTheSettingsAndCanLoadAgain) {
  PluginSession session;
  session.load_module();
  const std::string file = session.settings_file();
  ASSERT_TRUE(test_support::write_file(file, "damaged"));
  session.unload();  // saves: the damaged key is rewritten whole
  session.load_module();
  EXPECT_TRUE(session.ui.messages().empty());
  const auto contents = test_support::read_file(file);
  ASSERT_TRUE(contents.has_value());
  EXPECT_NE(*contents, "damaged");
}

// A settings file damaged while the plug-in was not loaded (one byte changed): kept beside
// it as FILE.damaged, said once in a box that names it, and the defaults used; the next
// unload writes a whole file, and the next start says nothing.
TEST(StartupTest, DamagedSettingsAreKeptAndSaidOnce) {
  PluginSession session;
  session.load_module();
  session.unload();
  const std::string file = session.settings_file();
  auto stored = test_support::read_file(file);
  ASSERT_TRUE(stored.has_value());
  std::string damaged = *stored;
  damaged[damaged.size() / 2] ^= 0x01;
  ASSERT_TRUE(test_support::write_file(file, damaged));

  session.ui.clear();
  session.load_module();
  ASSERT_EQ(session.ui.messages().size(), 1u);
  const host::MessageBox& box = session.ui.messages()[0];
  const std::vector<std::string> lines = {
      "Ortolan", session.msg(105),
      file + ": damaged, kept as " + file.substr(file.rfind('/') + 1) + ".damaged",
      session.msg(19)};
  EXPECT_EQ(box.lines, lines);
  EXPECT_EQ(box.button_count, 1);
  EXPECT_EQ(test_support::read_file(file + ".damaged"), damaged);
  session.unload();
  EXPECT_EQ(test_support::read_file(file), stored);  // the defaults, whole

  session.ui.clear();
  session.load_module();
  EXPECT_TRUE(session.ui.messages().empty());
  EXPECT_EQ(test_support::read_file(file + ".damaged"), damaged);
}

}  // namespace
