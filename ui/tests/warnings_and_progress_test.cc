// The boxes the shell draws, with the plug-in linked into the test and run by the scripted
// host: warnings and their help topics, the write-error box, every progress event, and Esc.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "shell/entry_guard.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "tree/image_tree.h"
#include "ui/progress_boxes.h"
#include "ui/warning_boxes.h"

namespace ortolan {
namespace {

using test_support::PluginSession;

class ShellBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override { session.attach(test_support::in_process_entry_points()); }

  const host::MessageBox& last_box() { return session.ui.messages().back(); }

  std::string msg(int id) { return session.msg(id); }

  PluginSession session;
};

TEST_F(ShellBoxesTest, WarningsNameTheirHelpTopics) {
  const struct {
    int32_t status;
    const char* topic;
  } cases[] = {{17, "ASPI_Notes"}, {9, ""},           {8, "ISO_Notes"}, {16, "ISO_Notes"},
               {14, "ISO_Notes"},  {15, "ISO_Notes"}, {10, "WriteErrors"},
               {12, "NewDlg"},     {13, "NewDlg"},    {5, ""},          {18, ""}};
  for (const auto& c : cases) {
    session.ui.answer_message(0);
    show_warning(c.status);
    const host::MessageBox& box = last_box();
    EXPECT_EQ(box.help_topic, c.topic) << c.status;
    EXPECT_EQ(box.flags, 9u);
    EXPECT_EQ(box.button_count, 1);
    const std::vector<std::string> lines = {msg(23), msg(c.status), msg(19)};
    EXPECT_EQ(box.lines, lines) << c.status;
  }
}

// Memory running out inside an entry point's work never reaches the host: the call ends
// with its refusal and the out-of-memory warning, which a silent call does not show.
TEST_F(ShellBoxesTest, EntryPointsTurnRunningOutOfMemoryIntoAWarning) {
  const auto out_of_memory = []() -> int { throw std::bad_alloc(); };
  const size_t before = session.ui.messages().size();
  session.ui.answer_message(0);
  EXPECT_EQ(guarded<int>(-7, 0, out_of_memory), -7);
  ASSERT_EQ(session.ui.messages().size(), before + 1);
  EXPECT_EQ(last_box().lines, (std::vector<std::string>{msg(23), msg(STATUS_NO_MEMORY), msg(19)}));
  EXPECT_EQ(last_status, STATUS_NO_MEMORY);
  EXPECT_EQ(guarded<int>(-7, 1, out_of_memory), -7);  // silent
  guarded(2, [] { throw std::bad_alloc(); });         // from a file search
  EXPECT_EQ(session.ui.messages().size(), before + 1);
  EXPECT_EQ(guarded<int>(-7, 0, [] { return 5; }), 5);
}

TEST_F(ShellBoxesTest, WriteErrorBoxShowsTheSenseKeyAndCode) {
  session.ui.answer_message(0);
  show_write_error(0x052400);
  const host::MessageBox& box = last_box();
  EXPECT_EQ(box.flags, 9u);
  EXPECT_EQ(box.help_topic, "WriteErrors");
  ASSERT_EQ(box.lines.size(), 4u);
  EXPECT_EQ(box.lines[0], msg(10));
  EXPECT_EQ(box.lines[1], msg(94));
  EXPECT_NE(box.lines[2].find("052400"), std::string::npos) << box.lines[2];
  EXPECT_EQ(box.lines[3], msg(19));
}

// A translation whose texts with numbers are long: the sense-code line stays within 99
// characters and the progress box's fill line within 79.
TEST(ShellBoxesLineBoundsTest, FormattedLinesStayWithinTheirBounds) {
  test_support::TempDir resources;
  std::string language =
      test_support::read_file(test_support::bin_dir() + "/OrtolanEng.lng").value_or("");
  for (const char* text : {"\"Sense code %06X (sense key, ASC, ASCQ)\"",
                           "\"Transfer buffer: %u%%    Recorder buffer: %u%%\""}) {
    const size_t at = language.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string longer = std::string(text).insert(1, std::string(120, 'L'));
    language.replace(at, std::string(text).size(), longer);
  }
  ASSERT_TRUE(test_support::write_file(resources.file("OrtolanEng.lng"), language));
  ASSERT_TRUE(test_support::write_file(
      resources.file("OrtolanEng.hlf"),
      test_support::read_file(test_support::bin_dir() + "/OrtolanEng.hlf").value_or("")));
  PluginSession session;
  std::string error;
  ASSERT_TRUE(session.host.attach(test_support::in_process_entry_points(), resources.path(),
                                  &error))
      << error;
  session.ui.answer_message(0);
  show_write_error(0x052400);
  EXPECT_EQ(session.ui.messages().back().lines.at(2), std::string(99, 'L'));
  settings.write_to_file = 0;
  display_event({EVENT_SECTOR, nullptr, 100, 0, 0, 0});
  display_event({EVENT_BUFFERS, nullptr, 1, 1, 1000, 250});
  EXPECT_EQ(session.ui.messages().back().lines.at(5), std::string(79, 'L'));
}

// Every event type that draws a named box: its title message and its text fitted to half
// the console's width.
TEST_F(ShellBoxesTest, EventBoxesNameTheEntry) {
  const struct {
    uint32_t type;
    int title;
  } cases[] = {{EVENT_REMOVED, 44}, {EVENT_MEASURING, 62}, {EVENT_ISO_DIRECTORY, 63},
               {EVENT_JOLIET_DIRECTORY, 63}, {EVENT_ADDING, 45}, {EVENT_MOVED, 47}};
  for (const auto& c : cases) {
    const size_t before = session.ui.messages().size();
    const std::string text = "folder/file" + std::to_string(c.type) + ".txt";
    EXPECT_EQ(display_event({c.type, text.c_str(), 0, 0, 0, 0}), 1);
    ASSERT_EQ(session.ui.messages().size(), before + 1) << c.type;
    const host::MessageBox& box = last_box();
    EXPECT_EQ(box.flags, 0u);
    EXPECT_EQ(box.button_count, 0);
    EXPECT_TRUE(box.help_topic.empty());
    ASSERT_EQ(box.lines.size(), 2u);
    EXPECT_EQ(box.lines[0], msg(c.title)) << c.type;
    EXPECT_EQ(box.lines[1], fit_text(text.c_str(), plugin_state.console_width / 2));
  }
  EXPECT_EQ(display_event({12, "x", 0, 0, 0, 0}), 0);
  EXPECT_EQ(display_event({0xFFFFFFFF, nullptr, 0, 0, 0, 0}), 0);
}

// Every sector of an image file's data reports its file: the box is drawn once per file,
// and again only when something else was drawn in between or 1024 sectors (2 MiB) later,
// so that a long file's progress shows.
TEST_F(ShellBoxesTest, AnUnchangedBoxIsNotDrawnAgain) {
  settings.write_to_file = 1;
  for (uint32_t sector = 1; sector <= 3; ++sector) {
    display_event({EVENT_SECTOR, "/src/a.bin", 10, sector, 0, 0});
  }
  EXPECT_EQ(session.ui.messages().size(), 1u);
  display_event({EVENT_SECTOR, "/src/b.bin", 10, 4, 0, 0});
  EXPECT_EQ(session.ui.messages().size(), 2u);
  restore_saved_screen(save_whole_screen());
  display_event({EVENT_SECTOR, "/src/b.bin", 10, 5, 0, 0});
  EXPECT_EQ(session.ui.messages().size(), 3u);
  display_event({EVENT_SECTOR, "/src/b.bin", 5000, 1028, 0, 0});
  EXPECT_EQ(session.ui.messages().size(), 3u);
  display_event({EVENT_SECTOR, "/src/b.bin", 5000, 1029, 0, 0});
  EXPECT_EQ(session.ui.messages().size(), 4u);
}

TEST_F(ShellBoxesTest, RemovalAndAddingBoxesOnlyInOperationModeZero) {
  for (int mode : {1, 2, 3}) {
    progress_state.op_mode = mode;
    EXPECT_EQ(display_event({EVENT_REMOVED, "a", 0, 0, 0, 0}), 1);
    EXPECT_EQ(display_event({EVENT_ADDING, "a", 0, 0, 0, 0}), 1);
  }
  EXPECT_TRUE(session.ui.messages().empty());
  progress_state.op_mode = 0;
}

TEST_F(ShellBoxesTest, SectorEventsDrawForAnImageFileAndOnlyStoreForARecorder) {
  settings.write_to_file = 1;
  display_event({EVENT_SECTOR, "/src/a.bin", 10, 3, 0, 0});
  ASSERT_EQ(session.ui.messages().size(), 1u);
  EXPECT_EQ(last_box().lines[0], msg(43));

  settings.write_to_file = 0;
  display_event({EVENT_SECTOR, "/src/b.bin", 20, 5, 0, 0});
  EXPECT_EQ(session.ui.messages().size(), 1u);  // nothing drawn
  EXPECT_EQ(progress_state.file, "/src/b.bin");
  EXPECT_EQ(progress_state.total, 20u);
  EXPECT_EQ(progress_state.done, 5u);
}

TEST_F(ShellBoxesTest, ProgressBoxShowsBarFillsAndFile) {
  settings.write_to_file = 0;
  // The engine's reset events, then pre-fill: empty bar, "-" as the name, recorder 0 %.
  display_event({EVENT_SECTOR, nullptr, 1, 0, 0, 0});
  display_event({EVENT_RECORDED, nullptr, 0, 0, 0, 0});
  display_event({EVENT_BUFFERS, nullptr, 1, 1, 1000, 1000});
  EXPECT_EQ(last_box().lines[4], "");  // the image's size is not known yet
  display_event({EVENT_SECTOR, nullptr, 13824, 0, 0, 0});  // the producer: 27 MiB
  display_event({EVENT_BUFFERS, nullptr, 1, 1, 1000, 250});
  const host::MessageBox& prefill = last_box();
  EXPECT_EQ(prefill.flags, 16u);
  EXPECT_EQ(prefill.button_count, 0);
  ASSERT_EQ(prefill.lines.size(), 9u);
  EXPECT_EQ(prefill.lines[0], msg(43));
  EXPECT_EQ(prefill.lines[1], msg(65));
  EXPECT_EQ(prefill.lines[2], "");
  EXPECT_EQ(prefill.lines[3], progress_bar(0, 1));
  EXPECT_EQ(prefill.lines[4], "Recorded: 0% (0.0 of 27.0 MiB)");  // no speed known yet
  EXPECT_NE(prefill.lines[5].find("75"), std::string::npos) << prefill.lines[5];
  EXPECT_EQ(prefill.lines[6], "\x01");
  EXPECT_EQ(prefill.lines[7], msg(67));
  EXPECT_EQ(prefill.lines[8], fit_text("-", 60));

  // Three quarters of the image produced, a quarter recorded: the bar and the figures
  // count what the recorder recorded; the buffers' fills have their own line.
  display_event({EVENT_SECTOR, "/src/photo.jpg", 13824, 10368, 0, 0});
  display_event({EVENT_RECORDED, nullptr, 3456, 18000, 5000, 0});
  display_event({EVENT_BUFFERS, nullptr, 4096, 1024, 1000, 900});
  const host::MessageBox& writing = last_box();
  EXPECT_EQ(writing.lines[1], msg(65));
  EXPECT_EQ(writing.lines[3], progress_bar(1, 4));
  EXPECT_EQ(writing.lines[4], "Recorded: 25% (6.7 of 27.0 MiB)   4.0x, 0:35 left");
  EXPECT_EQ(writing.lines[8], fit_text("/src/photo.jpg", 60));
  const std::string expected_line =
      msg(66).substr(0, msg(66).find('%'));  // the text before the first number
  EXPECT_EQ(writing.lines[5].substr(0, expected_line.size()), expected_line);
  EXPECT_NE(writing.lines[5].find("10"), std::string::npos);
  EXPECT_NE(writing.lines[5].find("75"), std::string::npos);

  // Everything sent: the recorder empties its buffer, and Esc no longer cancels.
  display_event({EVENT_RECORDED, nullptr, 13824, 18000, 0, 1});
  display_event({EVENT_BUFFERS, nullptr, 4096, 4096, 1000, 1000});
  EXPECT_EQ(last_box().lines[1], msg(111));
  EXPECT_EQ(last_box().lines[3], progress_bar(1, 1));
  EXPECT_EQ(last_box().lines[4], "Recorded: 100% (27.0 of 27.0 MiB)   4.0x, 0:00 left");
}

// Cancelled: at once a box with what the buffers still hold and how long it takes to
// record; without a known speed, the amount alone.
TEST_F(ShellBoxesTest, CancellingBoxSaysWhatIsStillToRecord) {
  const struct {
    uint32_t buffered, sectors_per_minute;
    const char* amount;
  } cases[] = {
      {3072, 4500, "6.0 MiB   1.0x, 0:41 left"},
      {3072, 0, "6.0 MiB"},
      {0, 0, "0.0 MiB"},
  };
  for (const auto& c : cases) {
    display_event({EVENT_RECORDED, nullptr, 100, c.sectors_per_minute, c.buffered, 0});
    EXPECT_EQ(display_event({EVENT_CANCELLING, nullptr, 0, 0, 0, 0}), 1);
    const std::vector<std::string> lines = {msg(43), msg(109), c.amount};
    EXPECT_EQ(last_box().lines, lines);
    EXPECT_EQ(last_box().button_count, 0);
  }
}

// The cancelling box takes the progress box's place, which asks for Esc, and each redraw
// replaces the last.
TEST_F(ShellBoxesTest, CancellingBoxReplacesTheProgressBox) {
  progress_state.saved_screen = plugin_state.host_info.SaveScreen(0, 0, plugin_state.console_width - 1, plugin_state.console_height - 1);
  display_event({EVENT_BUFFERS, nullptr, 1, 1, 10, 10});
  for (uint32_t buffered : {2048u, 1024u}) {
    display_event({EVENT_RECORDED, nullptr, 0, 0, buffered, 0});
    display_event({EVENT_CANCELLING, nullptr, 0, 0, 0, 0});
    ASSERT_EQ(session.ui.screen().size(), 1u) << buffered;
    EXPECT_EQ(session.ui.screen()[0].lines[1], msg(109));
  }
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = nullptr;
  EXPECT_TRUE(session.ui.screen().empty());
}

TEST_F(ShellBoxesTest, ClosingBoxesReplaceTheProgressBox) {
  progress_state.saved_screen = plugin_state.host_info.SaveScreen(0, 0, plugin_state.console_width - 1, plugin_state.console_height - 1);
  display_event({EVENT_BUFFERS, nullptr, 1, 1, 10, 10});
  ASSERT_EQ(session.ui.screen().size(), 1u);
  for (uint32_t type : {EVENT_CLOSING_TRACK, EVENT_CLOSING_SESSION}) {
    display_event({type, nullptr, 0, 0, 0, 0});
    // The progress box is gone: only the closing box is on the screen.
    ASSERT_EQ(session.ui.screen().size(), 1u) << type;
    const host::MessageBox& box = session.ui.screen()[0];
    const std::vector<std::string> lines = {msg(43), msg(type == EVENT_CLOSING_TRACK ? 68 : 69)};
    EXPECT_EQ(box.lines, lines);
    EXPECT_EQ(box.button_count, 0);
  }
  restore_saved_screen(progress_state.saved_screen);
  progress_state.saved_screen = nullptr;
  EXPECT_TRUE(session.ui.screen().empty());
}

TEST_F(ShellBoxesTest, EscAnywhereAmongPendingKeysIsSeenAndAllAreConsumed) {
  auto key = [](int vk, bool down) {
    return platform::InputEvent{platform::INPUT_KEY, down, vk, 0, 0};
  };
  EXPECT_EQ(esc_pressed(), 0);
  platform::console_inject_event(key('A', true));
  platform::console_inject_event(key(KEY_ESC, false));  // a release alone is no press
  platform::console_inject_event({platform::INPUT_OTHER, false, 0, 0, 0});
  EXPECT_EQ(esc_pressed(), 0);
  platform::InputEvent left;
  EXPECT_FALSE(platform::console_read_event(&left));  // consumed

  platform::console_inject_event(key('B', true));
  platform::console_inject_event(key(KEY_ESC, true));
  platform::console_inject_event(key('C', true));
  EXPECT_EQ(esc_pressed(), 1);
  EXPECT_FALSE(platform::console_read_event(&left));
  EXPECT_EQ(esc_pressed(), 0);
}

// A start-up whose tree cannot be created shows the warning, installs no progress display,
// keeps the built-in settings and, at unload, leaves the stored ones alone.
TEST(FailedStartupTest, KeepsStoredSettingsUntouched) {
  PluginSession first;
  first.attach(test_support::in_process_entry_points());
  settings.speed = 12;
  first.unload();  // saves speed 12
  const auto stored = test_support::read_file(first.settings_file());
  ASSERT_TRUE(stored.has_value());

  ASSERT_EQ(create_tree(), 0);  // a tree exists already: start-up's own fails with 2
  {
    test_support::ScopedEnv same_config("XDG_CONFIG_HOME", first.config.path());
    host::ScriptedFrontEnd ui;
    host::PluginHost host(ui);
    ui.answer_message(0);
    std::string error;
    ASSERT_TRUE(host.attach(test_support::in_process_entry_points(),
                            test_support::bin_dir(), &error))
        << error;
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].lines[1], host.language().text(2));
    EXPECT_EQ(last_status, 0);
    EXPECT_EQ(progress_state.hook, nullptr);
    EXPECT_EQ(settings.speed, 4);  // built-in default, not the stored 12
    host.unload();
    EXPECT_TRUE(ui.unexpected().empty());
  }
  EXPECT_EQ(test_support::read_file(first.settings_file()), stored);
  EXPECT_FALSE(image_tree.exists);
}

}  // namespace
}  // namespace ortolan
