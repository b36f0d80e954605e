// The console as a person uses it, in a real terminal (tmux): each test is one whole task,
// typed key by key, checked on what the screen shows and on what it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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

// The terminal modes `stty -a` reports that a shell's user relies on.
bool modes_of_a_shell(const std::string& stty) {
  return stty.find(" icanon") != std::string::npos && stty.find(" echo ") != std::string::npos &&
         stty.find("-icanon") == std::string::npos;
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

  void TearDown() override {
    // Whatever a sanitizer found in the console run by the test.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      if (entry.path().filename().string().rfind("sanitizer", 0) == 0) {
        ADD_FAILURE() << test_support::read_file(entry.path().string()).value_or("");
      }
    }
  }

  std::string fixture() const { return folder_.file("docs"); }

  // The console as `./ortolan` starts it with no command, settings in a folder of the
  // test's own and no recorders.
  // `drives`: ORTOLAN_DRIVES. `after`: a shell command run in the terminal once the console
  // has ended.
  std::unique_ptr<TmuxTerminal> start(const std::string& drives = "",
                                      const std::string& after = "",
                                      const std::string& more_environment = "") {
    const int width = 80, height = 25;
    std::string command = "env " + more_environment + " XDG_CONFIG_HOME=" + shell_quote(config_.path()) +
                          " HOME=" + shell_quote(folder_.path()) +
                          " LANG=C.UTF-8 LC_ALL=C.UTF-8 ORTOLAN_DRIVES=" + shell_quote(drives) +
                          // A sanitizer build's findings go to files the test reads.
                          " ASAN_OPTIONS=log_path=" + shell_quote(folder_.file("sanitizer")) +
                          " UBSAN_OPTIONS=log_path=" + shell_quote(folder_.file("sanitizer")) +
                          " " + shell_quote(test_support::bin_dir() + "/ortolan-host");
    if (!after.empty()) command = "sh -c " + shell_quote(command + "; " + after);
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

TEST_F(ConsoleSession, LeavingGivesTheTerminalBackAsAShellNeedsIt) {
  struct Case {
    const char* how;
    const char* key;  // pressed to leave; null: a signal
    int signal_number;
  };
  const Case cases[] = {{"F10", "F10", 0}, {"SIGTERM", nullptr, SIGTERM},
                        {"SIGHUP", nullptr, SIGHUP}, {"a crash (SIGSEGV)", nullptr, SIGSEGV}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string stty = folder_.file("stty.txt");
    std::filesystem::remove(stty);
    auto terminal = start("", "stty -a > " + shell_quote(stty));
    ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
    if (c.key != nullptr) {
      terminal->keys({c.key});
    } else {
      const std::string pid =
          test_support::run_command({"pgrep", "-P", std::to_string(terminal->program_pid())})
              .output;
      ASSERT_FALSE(pid.empty());
      kill(std::atoi(pid.c_str()), c.signal_number);
    }
    std::optional<std::string> modes;
    EXPECT_TRUE(console_test::wait_until([&] {
      modes = test_support::read_file(stty);
      return modes && modes->find("speed") != std::string::npos;
    }));
    ASSERT_TRUE(modes) << terminal->screen();
    EXPECT_TRUE(modes_of_a_shell(*modes)) << *modes;
  }
}

TEST_F(ConsoleSession, ColoursOfAClassicConsoleAndMonochromeWithNoColor) {
  const std::regex colour("\x1b\\[(?:[0-9;]*;)?(?:3[0-7]|4[0-7])(?:;[0-9;]*)?m");
  {
    auto terminal = start();
    EXPECT_TRUE(std::regex_search(terminal->screen_with_attributes(), colour));
  }
  auto terminal = start("", "", "NO_COLOR=1");
  const std::string screen = terminal->screen_with_attributes();
  EXPECT_FALSE(std::regex_search(screen, colour)) << screen;
  // The cursor is still seen: in reverse video.
  EXPECT_NE(screen.find("\x1b[7m"), std::string::npos) << screen;
}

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

  // The layout is dropped only when the person says so.
  terminal->keys({"F10"});
  ASSERT_TRUE(terminal->wait_for("drop the disc layout")) << terminal->screen();
  terminal->keys({"Enter"});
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
  // The end is said, with the file written.
  ASSERT_TRUE(terminal->wait_for("Writing finished successfully", 60)) << terminal->screen();
  EXPECT_TRUE(terminal->wait_for(image)) << terminal->screen();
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

  // With a dialog up, the panels under it are drawn anew too.
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("Write to image file")) << terminal->screen();
  // The whole dialog, down to its buttons, and a screen that no longer changes: a slow
  // build may still be drawing the dialog's lower rows when its first ones show.
  std::string with_dialog;
  ASSERT_TRUE(console_test::wait_until([&] {
    const std::string first = terminal->screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    with_dialog = terminal->screen();
    return first == with_dialog && with_dialog.find("[ Cancel ]") != std::string::npos;
  })) << with_dialog;
  terminal->resize(200, 60);
  EXPECT_TRUE(console_test::wait_until([&] {
    const std::string screen = terminal->screen();
    return std::count(screen.begin(), screen.end(), '\n') == 60 &&
           screen.find("10Quit") != std::string::npos &&
           screen.find("Write to image file") != std::string::npos &&
           columns(screen, 0, 100).find(fixture()) != std::string::npos;
  })) << terminal->screen();
  terminal->resize(80, 25);
  console_test::wait_until([&] { return terminal->screen() == with_dialog; });
  EXPECT_EQ(terminal->screen(), with_dialog);
}

TEST_F(ConsoleSession, BurnsToAVirtualRecorderAndErasesItFromThePluginsMenu) {
  const std::string disc = folder_.file("disc");
  auto terminal = start("virtual:cdrw:" + disc);
  copy_fixture_in(*terminal);
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("(\u2022) ORTOLAN VIRTUAL")) << terminal->screen();
  // The disc stays in the drive for the erase: Alt+A unticks "Eject &after writing".
  terminal->keys({"M-a"});
  ASSERT_TRUE(terminal->wait_for("[ ] Eject after writing")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for("Writing finished successfully", 60)) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for_gone("Writing finished")) << terminal->screen();
  const test_support::CommandRun listing =
      test_support::run_command({"isoinfo", "-J", "-f", "-i", disc});
  EXPECT_NE(listing.output.find("/sub/c.txt"), std::string::npos) << test_support::describe(listing);

  // The plug-ins menu's erase entry, then the erase dialog's default button.
  terminal->keys({"F11"});
  ASSERT_TRUE(terminal->wait_for("erase CD-RW")) << terminal->screen();
  terminal->keys({"Home", "Enter"});
  ASSERT_TRUE(terminal->wait_for("Full erase")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for("The disc was erased", 60)) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for_gone("The disc was erased")) << terminal->screen();
  // The virtual disc's state lists its tracks: after the erase, none.
  std::optional<std::string> state;
  EXPECT_TRUE(console_test::wait_until([&] {
    state = test_support::read_file(disc + ".state");
    return state && state->find("track ") == std::string::npos;
  }, 60)) << (state ? *state : "no state file") << "\n" << terminal->screen();
}

TEST_F(ConsoleSession, EscDuringASlowBurnCancelsItAndTheStatusBoxShows) {
  // At single speed three megabytes take twenty seconds: the Esc comes long before.
  test_support::write_file(fixture() + "/big.bin", std::string(3 << 20, 'x'));
  auto terminal = start("virtual:cdr:" + folder_.file("disc") + ",speed=1,buffer=65536");
  terminal->keys({"End", "F5"});
  ASSERT_TRUE(wait_in_right_panel(*terminal, "big.bin", true)) << terminal->screen();
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("(\u2022) ORTOLAN VIRTUAL")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for("Press Esc to cancel", 30)) << terminal->screen();
  terminal->keys({"Escape"});
  ASSERT_TRUE(terminal->wait_for("The write was cancelled", 60)) << terminal->screen();
  // The console goes on: the box answered, the panels are back and take keys.
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for_gone("The write was cancelled")) << terminal->screen();
  terminal->keys({"F1"});
  ASSERT_TRUE(terminal->wait_for("Help: Contents")) << terminal->screen();
  terminal->keys({"Escape"});
  ASSERT_TRUE(terminal->wait_for_gone("Help: Contents")) << terminal->screen();
  // The layout is dropped only when the person says so.
  terminal->keys({"F10"});
  ASSERT_TRUE(terminal->wait_for("drop the disc layout")) << terminal->screen();
  terminal->keys({"Enter"});
  EXPECT_TRUE(terminal->wait_for_exit()) << terminal->screen();
}

}  // namespace
