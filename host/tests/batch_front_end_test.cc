// The command line's front end: boxes printed in full and answered by policy, progress as
// one throttled line, dialogs, and the viewer and editor run without a shell.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/scripted/batch_front_end.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

MessageBox box(std::vector<std::string> lines, int buttons, std::string help = "") {
  MessageBox result;
  result.lines = std::move(lines);
  result.button_count = buttons;
  result.help_topic = std::move(help);
  return result;
}

class BatchFrontEndTest : public ::testing::Test {
 protected:
  BatchFrontEnd::Options options(bool terminal) {
    BatchFrontEnd::Options result;
    result.terminal = terminal;
    result.width = [] { return 80; };
    result.clock = [this] { return now; };
    return result;
  }
  // Shows a progress box at time `t`.
  void progress(BatchFrontEnd& front, uint64_t t, std::vector<std::string> lines) {
    now = t;
    EXPECT_EQ(front.message(box(std::move(lines), 0)), 0);
  }

  uint64_t now = 0;
  std::ostringstream out;
};

TEST_F(BatchFrontEndTest, BoxWithButtonsIsPrintedInFullAndEscaped) {
  BatchFrontEnd front(out, options(false));
  EXPECT_EQ(front.message(box({"Write error", "Cannot write to the disc.", MESSAGE_SEPARATOR,
                               "Retry?", "Retry", "Cancel"},
                              2, "WriteErrors")),
            -1);
  EXPECT_EQ(out.str(),
            "Write error\n"
            "  Cannot write to the disc.\n"
            "  --------------------\n"
            "  Retry?\n"
            "[ Retry ] [ Cancel ]\n"
            "Help: ortolan help WriteErrors\n"
            "Answer: Esc\n");
}

TEST_F(BatchFrontEndTest, AnswerPolicy) {
  BatchFrontEnd front(out, options(false));
  EXPECT_EQ(front.message(box({"Done", "OK"}, 1)), 0);  // a lone button is pressed
  EXPECT_EQ(out.str(), "Done\n[ OK ]\n");

  out.str("");
  front.set_message_answer([](const MessageBox& asked) { return asked.button_count - 1; });
  EXPECT_EQ(front.message(box({"Erase?", "Yes", "No"}, 2)), 1);
  EXPECT_EQ(out.str(), "Erase?\n[ Yes ] [ No ]\nAnswer: [ No ]\n");

  front.set_message_answer([](const MessageBox&) { return 5; });  // no such button
  EXPECT_EQ(front.message(box({"Erase?", "Yes", "No"}, 2)), -1);

  // The observer sees every box with buttons and the answer it got; progress it does not.
  std::vector<std::pair<std::string, int>> seen;
  front.set_box_observer([&](const MessageBox& asked, int answer) {
    seen.emplace_back(asked.title(), answer);
  });
  front.message(box({"Done", "OK"}, 1));
  front.message(box({"Erase?", "Yes", "No"}, 2));
  front.message(box({"Working"}, 0));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Done", 0}, {"Erase?", -1}}));
}

TEST_F(BatchFrontEndTest, ProgressLineRendering) {
  const struct {
    std::vector<std::string> lines;
    int width;
    std::string expected;
  } cases[] = {
      {{"Writing", "", MESSAGE_SEPARATOR, "track 1", "   "}, 0, "Writing  track 1"},
      {{"Checking", "/a/b.txt   "}, 0, "Checking  /a/b.txt"},  // the box's padding goes
      {{"Writing", "track 1"}, 10, "Writin..."},        // width - 1 characters
      {{"12345"}, 6, "12345"},                           // fits exactly
      {{"Zürich äöü"}, 8, "Züri..."},                   // characters, not bytes
      {{"a\x1b[31mb", "tab\there\xff"}, 0, "a?[31mb  tab?here?"},  // never steers the terminal
      {{"abcdef"}, 3, ".."},                             // too narrow for any text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchFrontEnd::progress_line(box(c.lines, 0), c.width), c.expected)
        << c.expected;
  }
}

TEST_F(BatchFrontEndTest, ItemLineIsTheDetailElseTheMessage) {
  const struct {
    std::vector<std::string> lines;  // title, body, one button
    std::string expected;
  } cases[] = {
      {{"Warning", "Cannot be opened.", "/a/b.txt: Permission denied   ", "OK"},
       "/a/b.txt: Permission denied"},                                     // padding dropped
      {{"Ortolan", "Name in use:", "b.txt", "OK"}, "b.txt: Name in use"},  // a bare name
      {{"Ortolan", "The label was shortened.  ", "OK"}, "The label was shortened."},
      {{"Ortolan", "Bad\x1b[2J", "/x\ty: no", "OK"}, "/x?y: no"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchFrontEnd::item_line(box(c.lines, 1)), c.expected);
  }
}

TEST_F(BatchFrontEndTest, TerminalRedrawsAtMostFiveTimesASecond) {
  BatchFrontEnd front(out, options(true));
  progress(front, 1000, {"Copy", "1%"});
  progress(front, 1100, {"Copy", "2%"});  // too soon: kept
  progress(front, 1150, {"Copy", "3%"});  // replaces the kept one
  progress(front, 1200, {"Copy", "4%"});
  progress(front, 1250, {"Verify", "0%"});  // a new stage is drawn at once
  progress(front, 1260, {"Verify", "1%"});
  EXPECT_EQ(out.str(), "\rCopy  1%\x1b[K\rCopy  4%\x1b[K\rVerify  0%\x1b[K");
  front.finish();  // the latest is drawn and the line ended
  EXPECT_EQ(out.str(), "\rCopy  1%\x1b[K\rCopy  4%\x1b[K\rVerify  0%\x1b[K\rVerify  1%\x1b[K\n");
}

TEST_F(BatchFrontEndTest, TerminalCutsProgressToItsWidth) {
  auto narrow = options(true);
  narrow.width = [] { return 12; };
  BatchFrontEnd front(out, narrow);
  progress(front, 0, {"Adding", "/a/very/long/path/name"});
  EXPECT_EQ(out.str(), "\rAdding  ...\x1b[K");
}

TEST_F(BatchFrontEndTest, PlainLinesAtMostEveryThreeSecondsAndNotRepeated) {
  BatchFrontEnd front(out, options(false));
  progress(front, 0, {"Copy", "1%", std::string(100, 'x')});  // never cut in a log
  progress(front, 1500, {"Copy", "2%"});
  progress(front, 2999, {"Copy", "3%"});
  progress(front, 3000, {"Copy", "4%"});
  progress(front, 7500, {"Copy", "4%"});  // same as the last line
  progress(front, 7600, {"Copy", "5%"});  // kept, then drawn before the box
  EXPECT_EQ(front.message(box({"Question", "OK"}, 1)), 0);
  front.finish();
  EXPECT_EQ(out.str(), "Copy  1%  " + std::string(100, 'x') +
                           "\nCopy  4%\nCopy  5%\nQuestion\n[ OK ]\n");
}

// A command's stages: boxes of one title that it tells apart are each drawn when they
// come, even in a log that takes a line every 3 seconds.
TEST_F(BatchFrontEndTest, StagesTheCommandTellsApartAreDrawnAtOnce) {
  BatchFrontEnd front(out, options(false));
  front.set_progress_stage([](const MessageBox& b) { return b.lines.size() > 1 ? b.lines[1] : ""; });
  progress(front, 0, {"Writing", "progress", "1%"});
  progress(front, 100, {"Writing", "progress", "2%"});  // same stage: kept
  progress(front, 200, {"Writing", "closing the track"});
  progress(front, 300, {"Writing", "closing the session"});
  front.finish();
  EXPECT_EQ(out.str(),
            "Writing  progress  1%\nWriting  closing the track\nWriting  closing the session\n");
}

TEST_F(BatchFrontEndTest, RestoreClearsTheTerminalLine) {
  BatchFrontEnd front(out, options(true));
  ScreenHandle saved = front.save_screen();
  EXPECT_NE(saved, nullptr);
  progress(front, 0, {"Reading"});
  progress(front, 50, {"Reading", "2"});  // kept, then dropped by the restore
  front.restore_screen(saved);
  front.finish();
  EXPECT_EQ(out.str(), "\rReading\x1b[K\r\x1b[K");
}

TEST_F(BatchFrontEndTest, RestoreWritesTheLastStateIntoALog) {
  BatchFrontEnd front(out, options(false));
  ScreenHandle saved = front.save_screen();
  progress(front, 0, {"Reading", "1"});
  progress(front, 10, {"Reading", "2"});
  front.restore_screen(saved);
  EXPECT_EQ(out.str(), "Reading  1\nReading  2\n");
}

TEST_F(BatchFrontEndTest, DialogWithoutAnswerIsPrintedAndEscaped) {
  FarDialogItem items[9] = {};
  const struct {
    int type;
    const char* data;
    intptr_t selected;
    unsigned flags;
  } layout[] = {
      {ITEM_DOUBLE_BOX, "Write", 0, 0},      {ITEM_TEXT, "Target:", 0, 0},
      {ITEM_TEXT, "", 0, ITEM_FLAG_SEPARATOR}, {ITEM_EDIT, "image.iso", 0, 0},
      {ITEM_CHECK_BOX, "Close disc", 1, 0},  {ITEM_RADIO_BUTTON, "Fast", 1, ITEM_FLAG_GROUP},
      {ITEM_RADIO_BUTTON, "Slow", 0, 0},     {ITEM_BUTTON, "Write", 0, 0},
      {ITEM_BUTTON, "Cancel", 0, 0},
  };
  for (int i = 0; i < 9; ++i) {
    items[i].Type = layout[i].type;
    std::strcpy(items[i].Data, layout[i].data);
    items[i].Selected = layout[i].selected;
    items[i].Flags = layout[i].flags;
  }
  DialogRequest request{-1, -1, 60, 12, "WriteDlg", items, 9};
  BatchFrontEnd front(out, options(false));
  EXPECT_EQ(front.dialog(request), -1);
  EXPECT_EQ(out.str(),
            "Write\n"
            "  Target:\n"
            "  --------------------\n"
            "  [image.iso]\n"
            "  [x] Close disc\n"
            "  (*) Fast\n"
            "  ( ) Slow\n"
            "[ Write ] [ Cancel ]\n"
            "Help: ortolan help WriteDlg\n"
            "Answer: Esc\n");

  out.str("");
  front.set_dialog_answer([](const DialogRequest& asked) {
    std::strcpy(asked.items[3].Data, "other.iso");
    asked.items[4].Selected = 0;
    asked.items[5].Selected = 0;
    asked.items[6].Selected = 1;
    return 7;
  });
  EXPECT_EQ(front.dialog(request), 7);
  EXPECT_STREQ(items[3].Data, "other.iso");
  // Printed as it opened, then what the answer typed or set and the item that closed it.
  EXPECT_EQ(out.str(),
            "Write\n"
            "  Target:\n"
            "  --------------------\n"
            "  [image.iso]\n"
            "  [x] Close disc\n"
            "  (*) Fast\n"
            "  ( ) Slow\n"
            "[ Write ] [ Cancel ]\n"
            "Help: ortolan help WriteDlg\n"
            "Typed: [other.iso]\n"
            "Set: [ ] Close disc\n"
            "Set: ( ) Fast\n"
            "Set: (*) Slow\n"
            "Answer: [ Write ]\n");

  out.str("");
  front.set_dialog_answer([](const DialogRequest&) -> std::optional<int> { return 42; });
  EXPECT_EQ(front.dialog(request), -1);  // no such item: Esc
  EXPECT_TRUE(out.str().ends_with("Answer: Esc\n")) << out.str();
}

TEST_F(BatchFrontEndTest, QuietShowsOnlyBoxesThatAskAndDialogsLeftUnanswered) {
  FarDialogItem items[2] = {};
  items[0].Type = ITEM_DOUBLE_BOX;
  std::strcpy(items[0].Data, "Write");
  items[1].Type = ITEM_BUTTON;
  std::strcpy(items[1].Data, "Go");
  DialogRequest request{-1, -1, 40, 6, "", items, 2};
  BatchFrontEnd::Options quiet = options(false);
  quiet.quiet = true;
  BatchFrontEnd front(out, quiet);
  progress(front, 0, {"Writing", "a.txt"});
  front.set_dialog_answer([](const DialogRequest&) { return 1; });
  EXPECT_EQ(front.dialog(request), 1);
  front.finish();
  EXPECT_EQ(out.str(), "");

  front.set_dialog_answer(nullptr);
  EXPECT_EQ(front.dialog(request), -1);
  EXPECT_EQ(front.message(box({"Ortolan", "Disk full", "OK"}, 1)), 0);
  EXPECT_EQ(out.str(), "Write\n[ Go ]\nAnswer: Esc\nOrtolan\n  Disk full\n[ OK ]\n");
}

TEST_F(BatchFrontEndTest, ViewerAndEditorGetThePathAsOneArgument) {
  TempDir dir;
  BatchFrontEnd front(out, options(false));
  // touch creates exactly the file it is given, so the file shows what the program got.
  const std::string odd = dir.file("a b;$(touch injected)'q\".txt");
  {
    ScopedEnv pager("PAGER", "touch");
    EXPECT_EQ(front.view(odd, true), 1);
  }
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists(dir.file("injected")));

  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    ScopedEnv editor("EDITOR", " touch ");
    EXPECT_EQ(front.edit("-dash.txt"), 1);  // not taken for an option
  }
  std::filesystem::current_path(old_dir);
  EXPECT_TRUE(std::filesystem::exists(dir.file("-dash.txt")));
  EXPECT_EQ(out.str(), "");
}

TEST_F(BatchFrontEndTest, ViewerThatCannotRunIsReported) {
  BatchFrontEnd front(out, options(false));
  ScopedEnv pager("PAGER", "/nonexistent/pager");
  EXPECT_EQ(front.view("/etc/hostname", true), 0);
  EXPECT_NE(out.str().find("cannot run /nonexistent/pager"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace host
