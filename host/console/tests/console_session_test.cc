// The console as a person uses it, in a real terminal (tmux): each test is one whole task,
// typed key by key, checked on what the screen shows and on what it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/console/tests/tmux_terminal.h"
#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using console_test::TmuxTerminal;
using test_support::shell_quote;

constexpr int kPanelCells = 40;  // each panel's width on an 80-column screen

// The cells [from, from + count) of each line of `screen`, lines joined by "\n".
std::string columns(const std::string& screen, int from, int count) {
  std::istringstream lines(screen);
  std::string line, result;
  while (std::getline(lines, line)) {
    int cell = 0;
    std::string kept;
    for (size_t at = 0; at < line.size();) {
      const unsigned char byte = static_cast<unsigned char>(line[at]);
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (cell >= from && cell < from + count) kept += line.substr(at, length);
      at += length;
      ++cell;
    }
    result += kept + "\n";
  }
  return result;
}

std::string right_panel(const TmuxTerminal& terminal) {
  return columns(terminal.screen(), kPanelCells, kPanelCells);
}

// Waits until the layout panel shows `text` (present) or no longer does.
bool wait_in_right_panel(const TmuxTerminal& terminal, const std::string& text, bool present) {
  return console_test::wait_until([&] {
    return (right_panel(terminal).find(text) != std::string::npos) == present;
  });
}

class ConsoleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!console_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    namespace fs = std::filesystem;
    fs::create_directories(fixture() + "/sub");
    fs::create_directories(config_.path());
    test_support::write_file(fixture() + "/a.txt", "alpha\n");
    test_support::write_file(fixture() + "/b.txt", "bravo bravo\n");
    test_support::write_file(fixture() + "/sub/c.txt", "charlie\n");
  }

  std::string fixture() const { return folder_.file("docs"); }

  // The console as `./ortolan` starts it with no command, settings in a folder of the
  // test's own and no recorders.
  std::unique_ptr<TmuxTerminal> start(int width = 80, int height = 25) {
    const std::string command = "env XDG_CONFIG_HOME=" + shell_quote(config_.path()) +
                                " HOME=" + shell_quote(folder_.path()) +
                                " LANG=C.UTF-8 LC_ALL=C.UTF-8 ORTOLAN_DRIVES= " +
                                shell_quote(test_support::bin_dir() + "/ortolan-host");
    auto terminal = std::make_unique<TmuxTerminal>(command, fixture(), width, height);
    EXPECT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
    return terminal;
  }

  // Copies sub, a.txt and b.txt (selected with Insert) into the layout with F5.
  void copy_fixture_in(TmuxTerminal& terminal) {
    terminal.keys({"Down", "IC", "IC", "IC", "F5"});
    ASSERT_TRUE(wait_in_right_panel(terminal, "b.txt", true)) << terminal.screen();
    const std::string layout = right_panel(terminal);
    EXPECT_NE(layout.find("a.txt"), std::string::npos) << layout;
    EXPECT_NE(layout.find("b.txt"), std::string::npos) << layout;
    EXPECT_NE(layout.find("sub"), std::string::npos) << layout;
  }

  test_support::TempDir folder_;
  test_support::TempDir config_;
};

TEST_F(ConsoleSession, BuildsALayoutWithCopyNewFolderRenameAndDelete) {
  auto terminal = start();
  EXPECT_NE(terminal->screen().find(fixture()), std::string::npos) << terminal->screen();
  copy_fixture_in(*terminal);

  terminal->keys({"Tab", "F7"});
  ASSERT_TRUE(terminal->wait_for("Name of the new folder")) << terminal->screen();
  terminal->type("made");
  terminal->keys({"Enter"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "made", true)) << terminal->screen();

  // The layout lists by name: a.txt is first.
  terminal->keys({"Home", "F6"});
  ASSERT_TRUE(terminal->wait_for("Rename or move to")) << terminal->screen();
  terminal->keys({"C-y"});
  terminal->type("renamed.txt");
  terminal->keys({"Enter"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "renamed.txt", true)) << terminal->screen();
  EXPECT_EQ(right_panel(*terminal).find("a.txt"), std::string::npos) << terminal->screen();

  // Now "b.txt" is first; the status line names the item under the cursor.
  terminal->keys({"Home", "F8"});
  ASSERT_TRUE(terminal->wait_for("Remove")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "b.txt", false)) << terminal->screen();
  const std::string layout = right_panel(*terminal);
  EXPECT_NE(layout.find("made"), std::string::npos) << layout;
  EXPECT_NE(layout.find("sub"), std::string::npos) << layout;

  // Into a folder of the layout and back out with "..".
  terminal->keys({"End", "Enter"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "c.txt", true)) << terminal->screen();
  terminal->keys({"Home", "Enter"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "renamed.txt", true)) << terminal->screen();

  terminal->keys({"F10"});
  EXPECT_TRUE(terminal->wait_for_exit()) << terminal->screen();
}

TEST_F(ConsoleSession, WritesTheLayoutToAnImageFileFromTheWriteDialog) {
  if (!test_support::program_on_path("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
  auto terminal = start();
  copy_fixture_in(*terminal);
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("Write to image file")) << terminal->screen();
  const std::string image = folder_.file("out.iso");
  // Alt+F ticks "Write to image &file"; the file name is the next field.
  terminal->keys({"M-f", "Tab", "C-y"});
  terminal->type(image);
  ASSERT_TRUE(terminal->wait_for("[x] Write to image file")) << terminal->screen();
  terminal->keys({"Enter"});
  test_support::CommandRun listing;
  console_test::wait_until([&] {
    listing = test_support::run_command({"isoinfo", "-J", "-f", "-i", image});
    return listing.exit_status == 0 && listing.output.find("/sub/c.txt") != std::string::npos;
  });
  EXPECT_NE(listing.output.find("/a.txt"), std::string::npos) << test_support::describe(listing);
  EXPECT_NE(listing.output.find("/b.txt"), std::string::npos) << test_support::describe(listing);
  EXPECT_NE(listing.output.find("/sub/c.txt"), std::string::npos)
      << test_support::describe(listing);
}

TEST_F(ConsoleSession, HelpShowsTopicsAndAConfigurationChangeLastsToTheNextStart) {
  {
    auto terminal = start();
    terminal->keys({"F1"});
    ASSERT_TRUE(terminal->wait_for("Help: Contents")) << terminal->screen();
    // The first link of the contents leads to its topic; Backspace comes back.
    terminal->keys({"Enter"});
    ASSERT_TRUE(terminal->wait_for_gone("Help: Contents")) << terminal->screen();
    EXPECT_TRUE(terminal->wait_for("Help: ")) << terminal->screen();
    terminal->keys({"BSpace"});
    ASSERT_TRUE(terminal->wait_for("Help: Contents")) << terminal->screen();
    terminal->keys({"Escape"});
    ASSERT_TRUE(terminal->wait_for_gone("Help: ")) << terminal->screen();

    terminal->keys({"F11"});
    ASSERT_TRUE(terminal->wait_for("Configure:")) << terminal->screen();
    terminal->keys({"End", "Enter"});
    ASSERT_TRUE(terminal->wait_for("Buffer size")) << terminal->screen();
    terminal->keys({"M-b", "C-y"});
    terminal->type("4096");
    terminal->keys({"Enter"});
    ASSERT_TRUE(terminal->wait_for_gone("Buffer size")) << terminal->screen();
    terminal->keys({"F10"});
    ASSERT_TRUE(terminal->wait_for_exit()) << terminal->screen();
  }
  auto terminal = start();
  terminal->keys({"F11"});
  ASSERT_TRUE(terminal->wait_for("Configure:")) << terminal->screen();
  terminal->keys({"End", "Enter"});
  ASSERT_TRUE(terminal->wait_for("Buffer size")) << terminal->screen();
  EXPECT_TRUE(terminal->wait_for("4096")) << terminal->screen();
}

TEST_F(ConsoleSession, ResizingRedrawsTheWholeScreenWithoutLeftovers) {
  auto terminal = start();
  copy_fixture_in(*terminal);
  const std::string before = terminal->screen();

  terminal->resize(200, 60);
  ASSERT_TRUE(terminal->wait_for_gone(before, 10)) << terminal->screen();
  std::string wide;
  console_test::wait_until([&] {
    wide = terminal->screen();
    return std::count(wide.begin(), wide.end(), '\n') == 60 &&
           wide.find("10Quit") != std::string::npos &&
           columns(wide, 100, 100).find("b.txt") != std::string::npos;
  });
  EXPECT_NE(columns(wide, 100, 100).find("b.txt"), std::string::npos) << wide;
  EXPECT_NE(columns(wide, 0, 100).find(fixture()), std::string::npos) << wide;

  terminal->resize(80, 25);
  console_test::wait_until([&] { return terminal->screen() == before; });
  EXPECT_EQ(terminal->screen(), before);
}

}  // namespace
