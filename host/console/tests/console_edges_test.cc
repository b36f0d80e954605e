// The console at its edges, in a real terminal (tmux): names of every width, terminals of
// every size (and changing size in the middle of a burn), the numeric keypad under
// different terminal types, the questions that keep a layout from being lost, and boxes
// that must say what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/console/tests/tmux_terminal.h"
#include "host/console/text_cells.h"
#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using console_test::TmuxTerminal;
using console_test::wait_until;
using test_support::shell_quote;

// The cells of each line of a captured screen: a wide character, then an empty cell for
// the second half it covers; a combining mark joins the cell before it.
std::vector<std::vector<std::string>> cells_of(const std::string& screen) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    for (size_t at = 0; at < line.size();) {
      const host::console::Glyph glyph = host::console::glyph_at(line, at);
      if (glyph.cells == 0 && !row.empty()) {
        row.back() += line.substr(at, glyph.bytes);
        at += glyph.bytes;
        continue;
      }
      row.push_back(line.substr(at, glyph.bytes));
      if (glyph.cells == 2) row.emplace_back();
      at += glyph.bytes;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string cell(const std::vector<std::vector<std::string>>& rows, size_t y, size_t x) {
  if (y >= rows.size() || x >= rows[y].size()) return " ";
  return rows[y][x];
}

// Whether the double-line box whose top-left corner is at (y, x) is whole: its top right
// corner, both sides on every row (a separator's ends count) and its bottom corners line up.
// Empty when it is; else where it breaks.
std::string box_breaks(const std::vector<std::vector<std::string>>& rows, size_t y, size_t x) {
  if (cell(rows, y, x) != "\u2554") return "no corner at " + std::to_string(y) + "," + std::to_string(x);
  size_t right = x + 1;
  while (right < rows[y].size() && cell(rows, y, right) != "\u2557") ++right;
  if (right >= rows[y].size()) return "no top right corner on row " + std::to_string(y);
  for (size_t row = y + 1; row < rows.size(); ++row) {
    const std::string left_side = cell(rows, row, x);
    const std::string right_side = cell(rows, row, right);
    if (left_side == "\u255a") {
      return right_side == "\u255d" ? "" : "bottom right corner moved on row " + std::to_string(row);
    }
    const bool sides = (left_side == "\u2551" && right_side == "\u2551") ||
                       (left_side == "\u255f" && right_side == "\u2562");
    if (!sides) return "sides moved on row " + std::to_string(row);
  }
  return "no bottom";
}

// Both panels whole on a width x height screen.
std::string panels_break(const std::string& screen, int width) {
  const auto rows = cells_of(screen);
  const std::string left = box_breaks(rows, 0, 0);
  if (!left.empty()) return "left panel: " + left;
  const std::string right = box_breaks(rows, 0, static_cast<size_t>(width / 2));
  return right.empty() ? "" : "right panel: " + right;
}

// The first row holding `text`, or -1.
int row_of(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 0; std::getline(lines, line); ++row) {
    if (line.find(text) != std::string::npos) return row;
  }
  return -1;
}

class ConsoleEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!console_test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    // Widths as the terminal's locale gives them.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    std::filesystem::create_directories(fixture() + "/sub");
    std::filesystem::create_directories(config_.path());
    test_support::write_file(fixture() + "/a.txt", "alpha\n");
    test_support::write_file(fixture() + "/b.txt", "bravo bravo\n");
    test_support::write_file(fixture() + "/sub/c.txt", "charlie\n");
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  std::string fixture() const { return folder_.file("docs"); }

  // The console as `./ortolan` starts it, with settings of the test's own, in a terminal of
  // `width` x `height`. `environment`: more VAR=value words for it.
  std::unique_ptr<TmuxTerminal> start(int width = 80, int height = 25,
                                      const std::string& drives = "",
                                      const std::string& environment = "") {
    const std::string command =
        "env " + environment + " XDG_CONFIG_HOME=" + shell_quote(config_.path()) +
        " HOME=" + shell_quote(folder_.path()) + " LANG=C.UTF-8 LC_ALL=C.UTF-8 ORTOLAN_DRIVES=" +
        shell_quote(drives) + " " + shell_quote(test_support::bin_dir() + "/ortolan-host");
    return std::make_unique<TmuxTerminal>(command, fixture(), width, height);
  }

  // Selects every local item with '+' and copies them into the layout; waits until the
  // layout lists `last`.
  void copy_all_in(TmuxTerminal& terminal, const std::string& last) {
    terminal.type("+");
    terminal.keys({"F5"});
    ASSERT_TRUE(wait_until([&] {
      const std::string screen = terminal.screen();
      const auto rows = cells_of(screen);
      // In the right half.
      for (const auto& row : rows) {
        std::string half;
        for (size_t x = row.size() / 2; x < row.size(); ++x) half += row[x];
        if (half.find(last) != std::string::npos) return true;
      }
      return false;
    })) << terminal.screen();
  }

  test_support::TempDir folder_;
  test_support::TempDir config_;
};

TEST_F(ConsoleEdges, NamesOfEveryWidthKeepTheColumnsAtEverySize) {
  namespace fs = std::filesystem;
  const std::string names[] = {
      "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d\u524d\u304c\u3068\u3066\u3082"
      "\u9577\u3044\u3067\u3059\u306d\u3053\u308c\u306f.txt",
      "\U0001F600 smile.txt",
      "e\u0301clair.txt",
      "mixed \u4e2d\u6587 and ASCII, too long for a panel.txt",
  };
  for (const std::string& name : names) test_support::write_file(fixture() + "/" + name, "x");
  // A name that is not UTF-8 (Latin-1 "café"): it shows as it will be copied in.
  test_support::write_file(fixture() + "/caf\xe9.txt", "x");
  fs::create_directories(fixture() + "/\u4e2d\u6587folder");
  test_support::write_file(fixture() + "/\u4e2d\u6587folder/\u5185\u90e8.txt", "x");

  struct Size {
    int width, height;
  };
  for (const Size size : {Size{80, 25}, Size{120, 40}, Size{250, 80}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    auto terminal = start(size.width, size.height);
    ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
    EXPECT_EQ(panels_break(terminal->screen(), size.width), "") << terminal->screen();
    EXPECT_TRUE(terminal->wait_for("caf\u00e9.txt")) << terminal->screen();

    copy_all_in(*terminal, "smile");
    const std::string copied = terminal->screen();
    EXPECT_EQ(panels_break(copied, size.width), "") << copied;
    // Both panels show the Latin-1 name alike: the copy in the layout is that name.
    const size_t first = copied.find("caf\u00e9.txt");
    ASSERT_NE(first, std::string::npos) << copied;
    EXPECT_NE(copied.find("caf\u00e9.txt", first + 1), std::string::npos) << copied;

    // Into the wide-named folder (after "sub") and back: nothing of the longer listing
    // stays behind.
    terminal->keys({"Home", "Down", "Down", "Enter"});
    ASSERT_TRUE(terminal->wait_for("\u5185\u90e8.txt")) << terminal->screen();
    const std::string inside = terminal->screen();
    EXPECT_EQ(panels_break(inside, size.width), "") << inside;
    EXPECT_EQ(cells_of(inside)[2].size(), static_cast<size_t>(size.width)) << inside;
    const bool left_has_leftovers = [&] {
      for (const auto& row : cells_of(inside)) {
        std::string half;
        for (size_t x = 0; x < row.size() / 2; ++x) half += row[x];
        if (half.find("smile") != std::string::npos) return true;
      }
      return false;
    }();
    EXPECT_FALSE(left_has_leftovers) << inside;
    terminal->keys({"Home", "Enter"});
    ASSERT_TRUE(terminal->wait_for_gone("\u5185\u90e8.txt")) << terminal->screen();
    EXPECT_EQ(panels_break(terminal->screen(), size.width), "") << terminal->screen();

    // A dialog holding a wide name keeps its frame: F6 on the layout's first file.
    terminal->keys({"Tab", "Home", "Down", "F6"});
    ASSERT_TRUE(terminal->wait_for("Rename or move to")) << terminal->screen();
    const std::string dialog = terminal->screen();
    const auto dialog_rows = cells_of(dialog);
    const int prompt_row = row_of(dialog, "Rename or move to");
    ASSERT_GT(prompt_row, 0);
    size_t corner = 0;
    while (corner < dialog_rows[static_cast<size_t>(prompt_row - 1)].size() &&
           cell(dialog_rows, static_cast<size_t>(prompt_row - 1), corner) != "\u2554") {
      ++corner;
    }
    EXPECT_EQ(box_breaks(dialog_rows, static_cast<size_t>(prompt_row - 1), corner), "") << dialog;
    terminal->keys({"Escape", "F10", "Enter"});
    EXPECT_TRUE(terminal->wait_for_exit()) << terminal->screen();
  }
}

TEST_F(ConsoleEdges, BelowEightyByTwentyFiveTheConsoleSaysTheTerminalIsTooSmall) {
  struct Case {
    int width, height;
    bool too_small;
  };
  const Case cases[] = {{40, 12, true}, {79, 25, true}, {80, 24, true}, {80, 25, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto terminal = start(c.width, c.height);
    if (c.too_small) {
      ASSERT_TRUE(terminal->wait_for("too small")) << terminal->screen();
      EXPECT_TRUE(terminal->wait_for("80\u00d725")) << terminal->screen();
      EXPECT_EQ(terminal->screen().find("10Quit"), std::string::npos);
      // Grown to size, the panels come back; shrunk with a dialog up, the note again,
      // and the dialog once there is room.
      terminal->resize(80, 25);
      ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
      EXPECT_EQ(panels_break(terminal->screen(), 80), "") << terminal->screen();
      terminal->keys({"F11"});
      ASSERT_TRUE(terminal->wait_for("Configure:")) << terminal->screen();
      terminal->resize(c.width, c.height);
      ASSERT_TRUE(terminal->wait_for("too small")) << terminal->screen();
      terminal->resize(80, 25);
      ASSERT_TRUE(terminal->wait_for("Configure:")) << terminal->screen();
      EXPECT_TRUE(terminal->wait_for_gone("too small")) << terminal->screen();
    } else {
      ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
      EXPECT_EQ(terminal->screen().find("too small"), std::string::npos);
    }
  }
}

// Grey + - * select under each terminal type, and type themselves in an edit field.
TEST_F(ConsoleEdges, TheNumericKeypadWorksUnderEveryTerminalType) {
  for (const char* term : {"", "TERM=xterm-256color", "TERM=tmux-256color", "TERM=screen"}) {
    SCOPED_TRACE(*term ? term : "tmux's default");
    auto terminal = start(80, 25, "", term);
    ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
    terminal->keys({"KP+"});
    ASSERT_TRUE(terminal->wait_for("in 3 selected")) << terminal->screen();
    terminal->keys({"KP-"});
    ASSERT_TRUE(terminal->wait_for_gone("selected")) << terminal->screen();
    terminal->keys({"Home", "Down", "Insert", "KP*"});
    ASSERT_TRUE(terminal->wait_for("in 2 selected")) << terminal->screen();

    terminal->keys({"Tab", "F7"});
    ASSERT_TRUE(terminal->wait_for("Name of the new folder")) << terminal->screen();
    terminal->keys({"KP+", "KP-", "KP*", "KP/", "KP7", "KP0"});
    terminal->type("x");
    EXPECT_TRUE(terminal->wait_for("+-*/70x")) << terminal->screen();
    terminal->keys({"Escape"});
    ASSERT_TRUE(terminal->wait_for_gone("Name of the new folder")) << terminal->screen();
  }
}

TEST_F(ConsoleEdges, QuittingWithALayoutAsksFirst) {
  auto terminal = start();
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  copy_all_in(*terminal, "b.txt");
  terminal->keys({"F10"});
  ASSERT_TRUE(terminal->wait_for("drop the disc layout")) << terminal->screen();
  terminal->keys({"Escape"});
  ASSERT_TRUE(terminal->wait_for_gone("drop the disc layout")) << terminal->screen();
  EXPECT_TRUE(terminal->wait_for("b.txt")) << terminal->screen();
  terminal->keys({"F10"});
  ASSERT_TRUE(terminal->wait_for("drop the disc layout")) << terminal->screen();
  terminal->keys({"Enter"});
  EXPECT_TRUE(terminal->wait_for_exit()) << terminal->screen();

  // An empty layout has nothing to lose: F10 quits at once.
  auto empty = start();
  ASSERT_TRUE(empty->wait_for("10Quit")) << empty->screen();
  empty->keys({"F10"});
  EXPECT_TRUE(empty->wait_for_exit()) << empty->screen();
}

TEST_F(ConsoleEdges, ContinuingADiscThatIsGoneKeepsTheLayout) {
  auto terminal = start(80, 25, "virtual:cdr:" + folder_.file("disc") + ",fail=nodisc");
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  copy_all_in(*terminal, "b.txt");
  terminal->keys({"Tab", "C-n"});
  ASSERT_TRUE(terminal->wait_for("[x] Continue the last session")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for("table of contents")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for_gone("table of contents")) << terminal->screen();
  const std::string screen = terminal->screen();
  EXPECT_NE(screen.find("a.txt"), screen.rfind("a.txt")) << screen;  // in both panels
  EXPECT_NE(screen.find("b.txt"), screen.rfind("b.txt")) << screen;
}

TEST_F(ConsoleEdges, ResizingDuringABurnRedrawsAtOnce) {
  // At single speed three megabytes take twenty seconds.
  test_support::write_file(fixture() + "/big.bin", std::string(3 << 20, 'x'));
  auto terminal = start(80, 25, "virtual:cdr:" + folder_.file("disc") + ",speed=1,buffer=65536");
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  terminal->keys({"End", "F5"});
  ASSERT_TRUE(terminal->wait_for("big.bin")) << terminal->screen();
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("(\u2022) ORTOLAN VIRTUAL")) << terminal->screen();
  terminal->keys({"Enter"});
  ASSERT_TRUE(terminal->wait_for("Press Esc to cancel", 30)) << terminal->screen();
  terminal->resize(120, 40);
  std::string resized;
  EXPECT_TRUE(wait_until([&] {
    resized = terminal->screen();
    const auto rows = cells_of(resized);
    if (rows.size() != 40 || row_of(resized, "10Quit") != 39 ||
        resized.find("Press Esc to cancel") == std::string::npos) {
      return false;
    }
    // The panels' outer sides run the whole new height (the box covers their middle).
    for (size_t y = 1; y < 36; ++y) {
      if (cell(rows, y, 0) != "\u2551" || cell(rows, y, 119) != "\u2551") return false;
    }
    return cell(rows, 38, 0) == "\u255a" && cell(rows, 38, 119) == "\u255d";
  }, 15)) << resized;
  terminal->keys({"Escape"});
  ASSERT_TRUE(terminal->wait_for("The write was cancelled", 60)) << terminal->screen();
}

TEST_F(ConsoleEdges, TheConfigurationDialogShowsItsHotKeyLetters) {
  auto terminal = start();
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  terminal->keys({"F11"});
  ASSERT_TRUE(terminal->wait_for("Configure:")) << terminal->screen();
  terminal->keys({"End", "Enter"});
  ASSERT_TRUE(terminal->wait_for("Buffer size")) << terminal->screen();
  const std::string screen = terminal->screen();
  // Each hot key's row ends with its letter, shown from the start.
  for (const auto& [label, letter] : {std::pair{"Erase disc:", "E"}, std::pair{"New layout:", "N"},
                                      std::pair{"Write layout:", "G"}}) {
    SCOPED_TRACE(label);
    const int row = row_of(screen, label);
    ASSERT_GE(row, 0) << screen;
    std::istringstream lines(screen);
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(lines, line);
    const size_t at = line.find(label);
    EXPECT_NE(line.find(std::string(" ") + letter + " ", at), std::string::npos) << line;
  }
}

TEST_F(ConsoleEdges, AMessageTooLongForTheScreenIsWrappedWhole) {
  // 70 characters: more than a name may have without Rock Ridge (turned off in the
  // configuration, as image --no-rock leaves it), so the box explains the limit at length.
  const test_support::ProgramRun off = test_support::run_host_program(
      "image -q --no-rock -o /dev/null",
      "XDG_CONFIG_HOME=" + shell_quote(config_.path()) + " ORTOLAN_DRIVES=");
  ASSERT_EQ(off.exit_status, 0) << off.err;
  test_support::write_file(fixture() + "/" + std::string(70, 'n') + ".txt", "x");
  auto terminal = start();
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  terminal->keys({"End", "F5"});
  ASSERT_TRUE(terminal->wait_for("name is too long")) << terminal->screen();
  const std::string screen = terminal->screen();
  EXPECT_NE(screen.find("count as two)."), std::string::npos) << screen;
  // The box stays whole around its wrapped lines.
  const auto rows = cells_of(screen);
  const int top = row_of(screen, "Ortolan ═") ;
  ASSERT_GT(top, 0) << screen;
  size_t corner = 0;
  while (corner < rows[static_cast<size_t>(top)].size() &&
         cell(rows, static_cast<size_t>(top), corner) != "╔") {
    ++corner;
  }
  EXPECT_EQ(box_breaks(rows, static_cast<size_t>(top), corner), "") << screen;
  terminal->keys({"Escape"});
}

TEST_F(ConsoleEdges, TheSpeedFieldTakesDigitsOnly) {
  auto terminal = start(80, 25, "virtual:cdr:" + folder_.file("disc"));
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  terminal->keys({"Tab", "C-g"});
  ASSERT_TRUE(terminal->wait_for("Speed:")) << terminal->screen();
  // Alt+P: the field after "S&peed:".
  terminal->keys({"M-p", "C-y"});
  terminal->type("a1b2c");
  const std::string screen = terminal->screen();
  const int row = row_of(screen, "Speed:");
  std::istringstream lines(screen);
  std::string line;
  for (int i = 0; i <= row; ++i) std::getline(lines, line);
  EXPECT_NE(line.find("Speed: 12 "), std::string::npos) << screen;
  terminal->keys({"Escape"});
}

TEST_F(ConsoleEdges, ViewingABinaryFileKeepsTheViewersFrame) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(i * 7 % 256);
  test_support::write_file(fixture() + "/binary.bin", bytes);
  auto terminal = start();
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  terminal->keys({"End", "F3"});
  ASSERT_TRUE(terminal->wait_for("binary.bin")) << terminal->screen();
  ASSERT_TRUE(terminal->wait_for("PgUp/PgDn")) << terminal->screen();
  const std::string screen = terminal->screen();
  EXPECT_EQ(box_breaks(cells_of(screen), 0, 0), "") << screen;
  terminal->keys({"Escape"});
}

TEST_F(ConsoleEdges, CopyingAFolderAgainAsksOnceWithSkipAll) {
  for (int i = 0; i < 30; ++i) {
    test_support::write_file(fixture() + "/sub/f" + std::to_string(i) + ".txt", "x");
  }
  auto terminal = start();
  ASSERT_TRUE(terminal->wait_for("10Quit")) << terminal->screen();
  // "sub" is the first item after "..": copied in twice.
  terminal->keys({"Home", "Down", "F5"});
  ASSERT_TRUE(wait_until([&] { return row_of(terminal->screen(), "sub") >= 0; }));
  ASSERT_TRUE(wait_until([&] {
    const std::string screen = terminal->screen();
    return screen.find("sub") != screen.rfind("sub");
  })) << terminal->screen();
  terminal->keys({"F5"});
  ASSERT_TRUE(terminal->wait_for("Skip all")) << terminal->screen();
  EXPECT_TRUE(terminal->wait_for("Overwrite all")) << terminal->screen();
  terminal->keys({"Tab", "Tab", "Tab", "Tab", "Enter"});
  ASSERT_TRUE(terminal->wait_for_gone("Skip all")) << terminal->screen();
  // No other box followed: the panels take keys again.
  terminal->keys({"F1"});
  EXPECT_TRUE(terminal->wait_for("Help: Contents")) << terminal->screen();
}

}  // namespace
