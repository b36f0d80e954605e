// The command line's `burn` and `erase` without a recorder: their arguments, how they answer
// the write and erase dialogs, and the progress line read from the plug-in's progress box.
#include "host/cli/burn_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/burn_progress.h"
#include "host/cli/erase_command.h"

namespace host {
namespace {

TEST(BurnArguments, OptionsAndPaths) {
  BurnOptions defaults;
  std::string error;
  ASSERT_TRUE(parse_burn_arguments({"photos"}, &defaults, &error)) << error;
  EXPECT_EQ(defaults.recorder, 0);
  EXPECT_EQ(defaults.speed, 0);  // the highest
  EXPECT_FALSE(defaults.test || defaults.finalize || defaults.force_erase ||
               defaults.continue_disc || defaults.new_session || defaults.verify);
  EXPECT_TRUE(defaults.image.session_md5);
  EXPECT_TRUE(defaults.mode2 && defaults.burnfree && defaults.eject);

  BurnOptions all;
  ASSERT_TRUE(parse_burn_arguments({"-d", "2", "--speed=8", "--test", "--finalize", "--no-mode2",
                                    "--no-burnfree", "--force-erase", "--no-eject", "--new-session", "--label",
                                    "HOLIDAY", "--no-joliet", "--verify", "--no-md5", "-q", "a",
                                    "--", "--test"},
                                   &all, &error))
      << error;
  EXPECT_EQ(all.recorder, 2);
  EXPECT_EQ(all.speed, 8);
  EXPECT_TRUE(all.test && all.finalize && all.force_erase && all.new_session && all.verify);
  EXPECT_FALSE(all.image.session_md5);
  EXPECT_FALSE(all.continue_disc);
  EXPECT_FALSE(all.mode2 || all.burnfree || all.eject);
  EXPECT_EQ(all.image.label, "HOLIDAY");
  EXPECT_FALSE(all.image.joliet);
  EXPECT_TRUE(all.image.quiet);
  EXPECT_EQ(all.image.paths, (std::vector<std::string>{"a", "--test"}));
}

TEST(BurnArguments, Refused) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "burn needs PATH, the files and folders to burn"},
      {{"--speed", "0", "a"}, "--speed needs N, a speed from 1 to 99 (times 150 KiB/s)"},
      {{"--speed", "100", "a"}, "--speed needs N, a speed from 1 to 99 (times 150 KiB/s)"},
      {{"a", "--speed"}, "--speed needs N, a speed from 1 to 99 (times 150 KiB/s)"},
      {{"--speed", "4", "--max-speed", "a"}, "--speed and --max-speed exclude each other"},
      {{"-d", "-1", "a"}, "-d needs N, the recorder's number (ortolan info lists them, from 0)"},
      {{"-o", "x.iso", "a"}, "unknown option for burn: -o"},
      {{"--exclude=", "a"}, "--exclude needs GLOB, the names or paths to leave out"},
      {{"--continue", "--new-session", "a"}, "--continue and --new-session exclude each other"},
      {{"--force-erase", "--continue", "a"},
       "--continue and --force-erase exclude each other: the erase would take the disc's files "
       "that the next session refers to"},
  };
  for (const auto& c : cases) {
    BurnOptions options;
    std::string error;
    EXPECT_FALSE(parse_burn_arguments(c.args, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(EraseArguments, RecorderAndFull) {
  EraseOptions options;
  std::string error;
  ASSERT_TRUE(parse_erase_arguments({"--full", "-d", "1"}, &options, &error)) << error;
  EXPECT_TRUE(options.full);
  EXPECT_EQ(options.recorder, 1);
  EXPECT_FALSE(parse_erase_arguments({"-d"}, &options, &error));
  EXPECT_FALSE(parse_erase_arguments({"photos"}, &options, &error));
}

// The write dialog as the plug-in builds it with two recorders, after a write to an image
// file at speed 4.
struct WriteDialog {
  WriteDialog() {
    const int types[27] = {3, 2, 2, 7, 7, 9, 9, 0, 0, 8, 4, 8, 8, 8,
                           0, 4, 2, 0, 6, 8, 8, 8, 8, 8, 8, 8, 8};
    for (int i = 0; i < 27; ++i) items[i].Type = types[i];
    items[5].Selected = 1;
    items[9].Selected = 1;
    std::snprintf(items[15].Data, sizeof items[15].Data, "OLD");
    std::snprintf(items[18].Data, sizeof items[18].Data, "4");
    request.items = items;
    request.item_count = 27;
  }
  FarDialogItem items[27] = {};
  DialogRequest request;
};

TEST(BurnDialog, RecorderLineTickedAndTheRecordingAsAsked) {
  WriteDialog dialog;
  BurnOptions options;
  options.recorder = 1;
  options.finalize = true;
  options.eject = false;
  std::string problem;
  ASSERT_EQ(answer_burn_dialog(dialog.request, options, &problem), 3) << problem;
  EXPECT_EQ(dialog.items[5].Selected, 0);
  EXPECT_EQ(dialog.items[6].Selected, 1);
  EXPECT_EQ(dialog.items[9].Selected, 0) << "the image file is no longer the target";
  EXPECT_STREQ(dialog.items[18].Data, "4") << "the highest speed keeps the user's";
  const int expected[] = {1, 1, 1, 0, 0, 1, 0};  // max speed .. eject
  for (int item = 19; item <= 25; ++item) {
    EXPECT_EQ(dialog.items[item].Selected, expected[item - 19]) << "item " << item;
  }
  EXPECT_STREQ(dialog.items[15].Data, "OLD");

  options.speed = 12;
  options.test = true;
  ASSERT_EQ(answer_burn_dialog(dialog.request, options, &problem), 3) << problem;
  EXPECT_STREQ(dialog.items[18].Data, "12");
  EXPECT_EQ(dialog.items[19].Selected, 0);
  EXPECT_EQ(dialog.items[23].Selected, 1);
}

// --verify ticks the dialog's last item; a dialog without it (an older plug-in) is refused
// rather than burnt unverified, and is still answered when no verify is asked for.
TEST(BurnDialog, VerifyTicksItsCheckBoxOrIsRefusedWithoutOne) {
  WriteDialog dialog;
  BurnOptions options;
  options.verify = true;
  std::string problem;
  ASSERT_EQ(answer_burn_dialog(dialog.request, options, &problem), 3) << problem;
  EXPECT_EQ(dialog.items[26].Selected, 1);
  options.verify = false;
  ASSERT_EQ(answer_burn_dialog(dialog.request, options, &problem), 3) << problem;
  EXPECT_EQ(dialog.items[26].Selected, 0);

  dialog.request.item_count = 26;
  EXPECT_EQ(answer_burn_dialog(dialog.request, options, &problem), 3) << problem;
  options.verify = true;
  EXPECT_EQ(answer_burn_dialog(dialog.request, options, &problem), std::nullopt);
  EXPECT_NE(problem.find("verify after writing"), std::string::npos) << problem;
}

TEST(BurnDialog, ARecorderLineWithoutARecorderIsRefusedUntouched) {
  WriteDialog dialog;
  BurnOptions options;
  options.recorder = 2;  // item 7: the "(no recorder)" text
  std::string problem;
  EXPECT_EQ(answer_burn_dialog(dialog.request, options, &problem), std::nullopt);
  EXPECT_EQ(problem, "the dialog lists no recorder 2");
  EXPECT_EQ(dialog.items[5].Selected, 1);
  EXPECT_EQ(dialog.items[9].Selected, 1);
}

TEST(EraseDialog, AnsweredWithTheRecorderAndTheFullBox) {
  FarDialogItem items[8] = {};
  const int types[8] = {3, 7, 7, 9, 0, 0, 0, 8};
  for (int i = 0; i < 8; ++i) items[i].Type = types[i];
  std::snprintf(items[0].Data, sizeof items[0].Data, "Erase");
  DialogRequest request;
  request.items = items;
  request.item_count = 8;
  EraseOptions options;
  options.full = true;
  std::string problem;
  EXPECT_EQ(answer_erase_dialog(request, "Erase", options, &problem), 1) << problem;
  EXPECT_EQ(items[3].Selected, 1);
  EXPECT_EQ(items[7].Selected, 1);
  EXPECT_EQ(answer_erase_dialog(request, "Write", options, &problem), std::nullopt);
  options.recorder = 1;
  EXPECT_EQ(answer_erase_dialog(request, "Erase", options, &problem), std::nullopt);
  EXPECT_EQ(problem, "the dialog lists no recorder 1");
}

// The plug-in's progress box: `full` of 60 cells, what is recorded, the fills, the file
// (padded).
MessageBox progress_box(int full, const std::string& recorded, const std::string& file) {
  std::string bar;
  for (int cell = 0; cell < 60; ++cell) bar += cell < full ? "\xE2\x96\x88" : "\xE2\x96\x93";
  MessageBox box;
  box.lines = {"Writing", "Writing the image to the disc. Press Esc to cancel.", "", bar, recorded,
               "Transfer buffer: 97%    Recorder buffer: 64%", MESSAGE_SEPARATOR,
               "Current file:", file + std::string(60 - file.size(), ' ')};
  return box;
}

// The line shows what the plug-in says of the recording, word for word: the command line
// works nothing out on its own (a guess from the data handed over ran ahead of the disc).
TEST(BurnProgressLine, FiguresFromTheProgressBox) {
  const BurnProgress progress("Writing");
  EXPECT_EQ(progress.line(progress_box(0, "Recorded: 0% (0.0 of 8.0 MiB)", "-")),
            "Writing  Recorded: 0% (0.0 of 8.0 MiB)  Transfer buffer: 97%  Recorder buffer: 64%");
  EXPECT_EQ(progress.line(progress_box(15, "Recorded: 25% (2.0 of 8.0 MiB)   2.0x, 0:20 left",
                                       "/home/u/a b.txt")),
            "Writing  Recorded: 25% (2.0 of 8.0 MiB)  2.0x, 0:20 left  Transfer buffer: 97%  "
            "Recorder buffer: 64%  /home/u/a b.txt");
  const std::optional<BurnFigures> figures =
      read_burn_box(progress_box(15, "Recorded: 25%", "x"), "Writing");
  ASSERT_TRUE(figures.has_value());
  EXPECT_EQ(figures->percent, 25u);

  // Other boxes of the burn are shown as they are.
  MessageBox closing;
  closing.lines = {"Writing", "Closing the track, please wait..."};
  EXPECT_EQ(progress.line(closing), "");
  MessageBox other = progress_box(30, "", "x");
  other.lines[0] = "Erasing";
  EXPECT_FALSE(read_burn_box(other, "Writing").has_value());
}

// Progress boxes are one stage, drawn a few times a second or every 3 s in a log; each
// other box of the burn is a stage of its own, drawn when it comes.
TEST(BurnProgressLine, EachBoxButTheProgressIsAStageOfItsOwn) {
  const BurnProgress progress("Writing");
  MessageBox track;
  track.lines = {"Writing", "Closing the track, please wait..."};
  MessageBox session;
  session.lines = {"Writing", "Closing the session, please wait..."};
  EXPECT_EQ(progress.stage(progress_box(1, "a", "x")), progress.stage(progress_box(50, "b", "y")));
  EXPECT_NE(progress.stage(track), progress.stage(progress_box(1, "a", "x")));
  EXPECT_NE(progress.stage(track), progress.stage(session));
  // A cancelling box redrawn with less still to record stays in its stage.
  MessageBox cancelling;
  cancelling.lines = {"Writing", "Cancelling the burn.", "3.0 MiB"};
  MessageBox later = cancelling;
  later.lines[2] = "2.9 MiB";
  EXPECT_EQ(progress.stage(cancelling), progress.stage(later));
  EXPECT_NE(progress.stage(cancelling), progress.stage(track));
}

}  // namespace
}  // namespace host
