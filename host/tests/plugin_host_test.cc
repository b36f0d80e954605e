// The host loading plug-in modules and serving them: what a load needs, the defaults for
// entry points a plug-in lacks, how each service call is routed to the front end and the
// panels, and the misuses it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/core/local_panel.h"
#include "host/core/plugin_host.h"
#include "host/scripted/scripted_front_end.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::TempDir;
using test_support::write_file;

const std::string kModuleDir = HOST_TEST_MODULE_DIR;
const std::string kFakePlugin = kModuleDir + "/fake_plugin.so";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The one protocol error expected, or a failure listing them all.
std::string only_error(const PluginHost& host) {
  if (host.protocol_errors().size() == 1) return host.protocol_errors()[0];
  std::string all = "expected one protocol error, got:";
  for (const auto& e : host.protocol_errors()) all += "\n  " + e;
  return all;
}

PluginPanelItem item_named(const char* name) {
  PluginPanelItem item{};
  std::snprintf(item.FindData.FileName, sizeof item.FindData.FileName, "%s", name);
  return item;
}

class PluginHostTest : public ::testing::Test {
 protected:
  void load(const std::string& path = kFakePlugin) {
    std::string error;
    ASSERT_TRUE(host.load_module(path, &error)) << error;
  }
  void TearDown() override {
    host.unload();
    EXPECT_TRUE(front.unexpected().empty()) << front.unexpected()[0];
  }

  ScriptedFrontEnd front;
  PluginHost host{front};
};

TEST_F(PluginHostTest, LoadsModuleWithEnglishTextsAndHelp) {
  load();
  EXPECT_TRUE(host.loaded());
  EXPECT_EQ(host.module_path(), kFakePlugin);
  EXPECT_NE(host.module_number(), 0);
  // FakeDeu.lng sorts first; the English file wins.
  EXPECT_EQ(host.language().language(), "English");
  EXPECT_TRUE(host.help().has_topic("Contents"));

  PluginInfo info = host.plugin_info();
  EXPECT_EQ(info.StructSize, static_cast<int>(sizeof info));
  ASSERT_EQ(info.DiskMenuStringsNumber, 1);
  EXPECT_STREQ(info.DiskMenuStrings[0], "Fake disc");
  ASSERT_EQ(info.PluginMenuStringsNumber, 1);
  EXPECT_STREQ(info.PluginMenuStrings[0], "Fake plug-in");
  ASSERT_EQ(info.PluginConfigStringsNumber, 1);
  EXPECT_STREQ(info.PluginConfigStrings[0], "Fake settings");
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(PluginHostTest, UnloadCallsExitFarWhileStillServing) {
  load();
  host.unload();
  EXPECT_FALSE(host.loaded());
  ASSERT_EQ(front.screen().size(), 1u);
  EXPECT_EQ(front.screen()[0].title(), "Bye");
  EXPECT_TRUE(host.protocol_errors().empty());
  host.unload();  // nothing more happens
  EXPECT_EQ(front.messages().size(), 1u);
}

TEST_F(PluginHostTest, RefusesWhatCannotBeLoadedAndStaysUsable) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("text.so"), "not a library"));
  TempDir without_language;
  std::filesystem::copy_file(kFakePlugin, without_language.file("fake_plugin.so"));
  TempDir with_broken_language;
  std::filesystem::copy_file(kFakePlugin, with_broken_language.file("fake_plugin.so"));
  ASSERT_TRUE(write_file(with_broken_language.file("x.lng"), "\"no header\"\n"));

  const struct {
    std::string path;
    std::string reason_part;
  } cases[] = {
      {"", "no plug-in module given"},
      {dir.file("missing.so"), "no such file"},
      {dir.file("text.so"), "cannot load plug-in module"},
      {kModuleDir + "/fake_not_a_plugin.so", "exports none of SetStartupInfo"},
      {without_language.file("fake_plugin.so"), "no language file"},
      {with_broken_language.file("fake_plugin.so"), "not a language file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(host.load_module(c.path, &error)) << c.path;
    EXPECT_TRUE(contains(error, c.reason_part)) << c.path << ": " << error;
    EXPECT_FALSE(host.loaded());
  }
  load();
  EXPECT_STREQ(host.language().text(0), "Fake disc");
}

TEST_F(PluginHostTest, WithoutHelpFileEveryTopicIsMissing) {
  TempDir dir;
  std::filesystem::copy_file(kFakePlugin, dir.file("fake_plugin.so"));
  std::filesystem::copy_file(kModuleDir + "/FakeEng.lng", dir.file("FakeEng.lng"));
  load(dir.file("fake_plugin.so"));
  EXPECT_TRUE(host.help().topic_names().empty());
  front.answer_message(1);  // Cancel
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  EXPECT_TRUE(contains(only_error(host), "help topic \"Contents\"")) << only_error(host);
}

TEST_F(PluginHostTest, MissingEntryPointsGetTheHostDefaults) {
  load(kModuleDir + "/fake_plugin_minimal.so");
  PluginInfo info = host.plugin_info();
  EXPECT_EQ(info.StructSize, static_cast<int>(sizeof info));
  EXPECT_EQ(info.DiskMenuStrings, nullptr);
  EXPECT_EQ(info.DiskMenuStringsNumber + info.PluginMenuStringsNumber +
                info.PluginConfigStringsNumber,
            0);
  EXPECT_EQ(host.open_plugin(OPEN_FROM_PLUGINS_MENU, 0), PANEL_NONE);
  EXPECT_EQ(host.configure(0), 0);
  PluginPanelItem dummy{};
  PluginPanelItem* items = &dummy;
  int count = 7;
  EXPECT_EQ(host.get_find_data(PANEL_NONE, &items, &count, 0), 0);
  EXPECT_EQ(items, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(host.set_directory(PANEL_NONE, "x", 0), 0);
  OpenPluginInfo open_info = host.open_plugin_info(PANEL_NONE);
  EXPECT_EQ(open_info.StructSize, static_cast<int>(sizeof open_info));
  EXPECT_EQ(open_info.PanelTitle, nullptr);
  char name[MAKE_DIRECTORY_NAME_SIZE] = "new";
  EXPECT_EQ(host.make_directory(PANEL_NONE, name, 0), 0);
  EXPECT_EQ(host.put_files(PANEL_NONE, &dummy, 1, 0, 0), 0);
  EXPECT_EQ(host.delete_files(PANEL_NONE, &dummy, 1, 0), 0);
  EXPECT_EQ(host.process_key(PANEL_NONE, KEY_F5, 0), 0);
  host.close_plugin(PANEL_NONE);
  host.free_find_data(PANEL_NONE, nullptr, 0);
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(PluginHostTest, MessageAndDialogReachTheFrontEnd) {
  load();
  front.answer_message(0);
  front.answer_dialog([](FarDialogItem* items, int count) {
    EXPECT_EQ(count, 4);
    items[1].Selected = 1;
    std::snprintf(items[2].Data, sizeof items[2].Data, "typed text");
    return 3;
  });
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), reinterpret_cast<PanelHandle>(1));

  ASSERT_EQ(front.messages().size(), 2u);
  const MessageBox& question = front.messages()[0];
  EXPECT_EQ(question.title(), "Fake title");
  EXPECT_EQ(question.body(), std::vector<std::string>{"Shall I \"open\" it?"});
  EXPECT_EQ(question.buttons(), (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(question.help_topic, "Contents");
  EXPECT_EQ(question.flags, static_cast<unsigned>(MESSAGE_WARNING));

  ASSERT_EQ(front.dialogs().size(), 1u);
  const DialogSnapshot& dialog = front.dialogs()[0];
  EXPECT_EQ(dialog.x1, -1);
  EXPECT_EQ(dialog.y1, -1);
  EXPECT_EQ(dialog.x2, 40);
  EXPECT_EQ(dialog.y2, 8);
  EXPECT_EQ(dialog.help_topic, "Settings");
  ASSERT_EQ(dialog.items.size(), 4u);
  EXPECT_STREQ(dialog.items[0].Data, "Fake dialog");
  EXPECT_STREQ(dialog.items[2].Data, "default");  // as it was when it opened

  // The plug-in saw the edits made in its own items.
  ASSERT_EQ(front.screen().size(), 1u);
  EXPECT_EQ(front.screen()[0].lines, (std::vector<std::string>{"You typed:", "typed text"}));
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(PluginHostTest, EscapeFromTheBoxOpensNoPanel) {
  load();
  front.answer_message(-1);
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  EXPECT_TRUE(front.dialogs().empty());
}

TEST_F(PluginHostTest, ReportsEachMisuseOfTheServices) {
  load();
  const struct {
    int key;
    int answer;
    std::string error_part;
  } cases[] = {
      {KEY_F1, 1, "GetMsg: message 999 is not in the language file"},
      {KEY_F2, -1, "Message: 2 buttons but only 2 lines"},
      {KEY_F3, 1, "RestoreScreen: handle was not given by SaveScreen or is already spent"},
      {KEY_F4, 0, "Message: help topic \"NoSuchTopic\" is not in the help file"},
      {KEY_F8, 1, "GetMsg called with module number"},
  };
  for (const auto& c : cases) {
    host.clear_protocol_errors();
    if (c.key == KEY_F4) front.answer_message(0);
    EXPECT_EQ(host.process_key(PANEL_ACTIVE, c.key, 0), c.answer) << c.key;
    EXPECT_TRUE(contains(only_error(host), c.error_part)) << only_error(host);
  }
  // The box with too many buttons never reached the front end; the one restore that was
  // valid brought back the empty screen.
  for (const MessageBox& box : front.messages()) EXPECT_NE(box.title(), "Overfull");
  EXPECT_TRUE(front.screen().empty());
}

TEST_F(PluginHostTest, ControlWorksOnTheHostsPanels) {
  load();
  PanelState& active = host.panels().active;
  active.directory = "/discs/new";
  active.items = {item_named("a.txt"), item_named("b.txt")};
  active.current_item = 1;
  EXPECT_EQ(host.process_key(PANEL_ACTIVE, KEY_F5, 0), 1);
  ASSERT_EQ(front.screen().size(), 1u);
  EXPECT_EQ(front.screen()[0].lines,
            (std::vector<std::string>{"/discs/new", "items: 2", "selected: b.txt"}));

  EXPECT_EQ(host.process_key(PANEL_ACTIVE, KEY_F6, 0), 1);
  EXPECT_EQ(host.panels().other.directory, "/fake/dir");
  EXPECT_EQ(host.panels().other.update_requests, 1);
  EXPECT_EQ(host.panels().other.redraw_requests, 1);
  EXPECT_EQ(active.update_requests, 0);
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(PluginHostTest, ALocalOtherPanelOnlyGoesToFoldersThatExist) {
  load();
  TempDir dir;
  std::string error;
  ASSERT_TRUE(show_local_folder(host.panels().other, dir.path(), &error)) << error;
  // The plug-in asks for /fake/dir, which is not there: refused, so it updates nothing.
  EXPECT_EQ(host.process_key(PANEL_ACTIVE, KEY_F6, 0), 0);
  EXPECT_EQ(host.panels().other.directory, dir.path());
  EXPECT_EQ(host.panels().other.update_requests, 0);
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(PluginHostTest, ViewerAndEditorGoToTheFrontEnd) {
  load();
  host.panels().active.directory = "/tmp/some file";
  EXPECT_EQ(host.process_key(PANEL_ACTIVE, KEY_F7, 0), 2);
  ASSERT_EQ(front.events().size(), 2u);
  EXPECT_EQ(front.events()[0].kind, ScriptedFrontEnd::Event::VIEW);
  EXPECT_EQ(front.events()[0].path, "/tmp/some file");
  EXPECT_FALSE(front.events()[0].modal);
  EXPECT_EQ(front.events()[1].kind, ScriptedFrontEnd::Event::EDIT);
  EXPECT_EQ(front.events()[1].path, "/tmp/some file");
}

TEST_F(PluginHostTest, EntryPointsWithNothingLoadedDoNothing) {
  EXPECT_EQ(host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  EXPECT_TRUE(contains(only_error(host), "OpenPlugin called with no plug-in loaded"));
  load();
  host.unload();
  host.clear_protocol_errors();
  EXPECT_EQ(host.process_key(PANEL_ACTIVE, KEY_F5, 0), 0);
  EXPECT_TRUE(contains(only_error(host), "ProcessKey called with no plug-in loaded"));
  EXPECT_EQ(front.messages().size(), 1u);  // only ExitFAR's goodbye
}

TEST_F(PluginHostTest, OnePluginPerProcess) {
  load();
  std::string error;
  EXPECT_FALSE(host.load_module(kFakePlugin, &error));
  EXPECT_TRUE(contains(error, "already loaded")) << error;

  ScriptedFrontEnd other_front;
  PluginHost other(other_front);
  EXPECT_FALSE(other.load_module(kFakePlugin, &error));
  EXPECT_TRUE(contains(error, "another plug-in is already loaded")) << error;
  // The first one still answers.
  EXPECT_STREQ(host.plugin_info().DiskMenuStrings[0], "Fake disc");

  host.unload();
  ASSERT_TRUE(other.load_module(kFakePlugin, &error)) << error;
  EXPECT_STREQ(other.plugin_info().DiskMenuStrings[0], "Fake disc");
  other.unload();
}

// ---------------------------------------------------------------------------------------
// Entry points linked into this program.

PluginStartupInfo g_linked;
int g_exit_calls = 0;

void LinkedSetStartupInfo(const PluginStartupInfo* info) { g_linked = *info; }
void LinkedExitFar() { ++g_exit_calls; }

class AttachedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_linked = PluginStartupInfo{};
    g_exit_calls = 0;
    EntryPoints points;
    points.SetStartupInfo = LinkedSetStartupInfo;
    points.ExitFAR = LinkedExitFar;
    std::string error;
    ASSERT_TRUE(host.attach(points, kModuleDir, &error)) << error;
  }

  ScriptedFrontEnd front;
  PluginHost host{front};
};

TEST_F(AttachedPluginTest, HandsOverTheStartupRecord) {
  EXPECT_EQ(g_linked.StructSize, static_cast<int>(sizeof(PluginStartupInfo)));
  EXPECT_EQ(g_linked.ModuleNumber, host.module_number());
  EXPECT_EQ(std::string(g_linked.ModuleName),
            std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_STREQ(g_linked.GetMsg(g_linked.ModuleNumber, 1), "Fake plug-in");
  ScreenHandle screen = g_linked.SaveScreen(0, 0, -1, -1);
  const char* lines[] = {"Progress"};
  EXPECT_EQ(g_linked.Message(g_linked.ModuleNumber, 0, nullptr, lines, 1, 0), 0);
  g_linked.RestoreScreen(screen);
  EXPECT_TRUE(front.screen().empty());
  EXPECT_TRUE(host.protocol_errors().empty());
}

TEST_F(AttachedPluginTest, RefusesMalformedBoxesAndDialogs) {
  const char* lines[] = {"Title", nullptr, "OK"};
  const struct {
    const char* const* lines;
    int line_count;
    int buttons;
    std::string error_part;
  } cases[] = {
      {nullptr, 1, 0, "at least a title"},
      {lines, 0, 0, "at least a title"},
      {lines, 3, -1, "-1 buttons"},
      {lines, 3, 1, "line 1 is null"},
  };
  for (const auto& c : cases) {
    host.clear_protocol_errors();
    EXPECT_EQ(g_linked.Message(g_linked.ModuleNumber, 0, nullptr, c.lines, c.line_count,
                               c.buttons),
              -1);
    EXPECT_TRUE(contains(only_error(host), c.error_part)) << only_error(host);
  }
  host.clear_protocol_errors();
  EXPECT_EQ(g_linked.Dialog(g_linked.ModuleNumber, -1, -1, 40, 8, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(contains(only_error(host), "Dialog: no items"));

  host.clear_protocol_errors();
  FarDialogItem item{};
  front.answer_dialog(-1);
  EXPECT_EQ(g_linked.Dialog(g_linked.ModuleNumber, 10, 5, 4, 8, nullptr, &item, 1), -1);
  EXPECT_TRUE(contains(only_error(host), "impossible geometry"));
  EXPECT_TRUE(front.messages().empty());
}

TEST_F(AttachedPluginTest, CallsAfterExitFarAreReportedAndDoNothing) {
  host.unload();
  EXPECT_EQ(g_exit_calls, 1);
  EXPECT_STREQ(g_linked.GetMsg(g_linked.ModuleNumber, 0), "");
  const char* lines[] = {"Late", "OK"};
  EXPECT_EQ(g_linked.Message(g_linked.ModuleNumber, 0, nullptr, lines, 2, 1), -1);
  PanelInfo info;
  EXPECT_EQ(g_linked.Control(PANEL_ACTIVE, CONTROL_GET_PANEL_INFO, &info), 0);
  EXPECT_EQ(host.protocol_errors().size(), 3u);
  EXPECT_TRUE(contains(host.protocol_errors()[0], "after ExitFAR"));
  EXPECT_TRUE(front.messages().empty());
}

TEST(HostServices, AnswerNothingOnceTheHostIsGone) {
  PluginStartupInfo services{};
  {
    ScriptedFrontEnd front;
    PluginHost host(front);
    EntryPoints points;
    points.SetStartupInfo = LinkedSetStartupInfo;
    std::string error;
    ASSERT_TRUE(host.attach(points, kModuleDir, &error)) << error;
    services = g_linked;
  }
  EXPECT_STREQ(services.GetMsg(services.ModuleNumber, 0), "");
  const char* lines[] = {"Late", "OK"};
  EXPECT_EQ(services.Message(services.ModuleNumber, 0, nullptr, lines, 2, 1), -1);
  EXPECT_EQ(services.SaveScreen(0, 0, 1, 1), nullptr);
  services.RestoreScreen(nullptr);
  EXPECT_EQ(services.Viewer("/x", "x", 0, 0, 1, 1, 0), 0);
}

}  // namespace
}  // namespace host
