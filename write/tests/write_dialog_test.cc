// The write dialog through the scripted host: its items and their initial state from the
// settings and the drive table, the answers read back and saved before anything is checked,
// a cancelled dialog that changes nothing, the volume label cut, and an image path too long
// for its setting refused without a change.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "recorder/drive_table.h"
#include "write/dialog_values.h"
#include "write/tests/write_fixture.h"

namespace ortolan {
namespace {

using Event = host::ScriptedFrontEnd::Event;

// The on/off settings alternate in the order their boxes appear, so a box that reads its
// neighbour's setting shows up as a wrong Selected value. The dialog is cancelled because only the
// snapshot taken when it was shown is compared.
TEST_F(WriteTest, ItemsAreBuiltAsLaidOut) {
  start(2);
  settings.write_to_file = 1;
  settings.burn_drive_n = 1;
  settings.joliet = 7;  // any non-zero value is on
  settings.strict_iso = 0;
  settings.dos_comp = 1;
  settings.speed = 12;
  settings.max_speed = 0;
  settings.finalize_cd = 1;
  settings.buf_underrun_free = 0;
  settings.force_erase = 1;
  settings.test_mode = 0;
  settings.mode2 = 1;
  settings.auto_eject = 0;
  std::snprintf(settings.file_name, sizeof settings.file_name, "/images/disc.iso");
  std::snprintf(settings.vol_label, sizeof settings.vol_label, "HOLIDAY");
  ui().answer_dialog(WRITE_ITEM_CANCEL);
  write_operation();

  ASSERT_EQ(ui().dialogs().size(), 1u);
  const host::DialogSnapshot& dialog = ui().dialogs()[0];
  // With -1 for both upper-left coordinates the host centres the dialog and takes x2 and y2 as its
  // width and height, here 75 by 20, not as a corner.
  EXPECT_EQ(dialog.x1, -1);
  EXPECT_EQ(dialog.y1, -1);
  EXPECT_EQ(dialog.x2, 75);
  EXPECT_EQ(dialog.y2, 20);
  EXPECT_EQ(dialog.help_topic, "WriteDlg");
  // The loop below indexes the snapshot by item number, so a wrong count has to end the test here
  // and not read past the vector.
  ASSERT_EQ(dialog.items.size(), 27u);

  const struct {
    int type, x1, y1, x2, y2;
    unsigned flags;
    int default_button;
    intptr_t selected;  // -1: not compared (item 18's mask)
    int focus;
    std::string text;
  } expected[WRITE_DIALOG_ITEMS] = {
      {3, 2, 1, 72, 18, 0, 0, 0, 0, msg(48)},
      {2, 4, 2, 39, 9, 0x800, 0, 0, 0, msg(49)},
      {2, 40, 2, 70, 9, 0x800, 0, 0, 0, msg(50)},
      {7, 25, 17, 30, 17, 0, 1, 0, 0, msg(51)},
      {7, 40, 17, 45, 17, 0, 0, 0, 0, msg(20)},
      {9, 6, 3, 68, 3, 0x400, 0, 0, 0, drive_table.entries[0].ident},
      {9, 6, 4, 68, 4, 0, 0, 1, 0, drive_table.entries[1].ident},
      {0, 6, 5, 68, 5, 0, 0, 0, 0, msg(53)},
      {0, 6, 6, 68, 6, 0, 0, 0, 0, msg(53)},
      {8, 6, 7, 28, 7, 0, 0, 1, 1, msg(52)},
      {4, 6, 8, 37, 8, 0, 0, 0, 0, "/images/disc.iso"},
      {8, 42, 3, 68, 3, 0, 0, 1, 0, "&Joliet"},
      {8, 42, 4, 68, 4, 0, 0, 0, 0, msg(54)},
      {8, 42, 5, 68, 5, 0, 0, 1, 0, msg(55)},
      {0, 42, 6, 68, 6, 0, 0, 0, 0, msg(61)},
      {4, 42, 7, 68, 7, 0, 0, 0, 0, "HOLIDAY"},
      {2, 4, 10, 70, 16, 0x800, 0, 0, 0, msg(56)},
      {0, 6, 11, 14, 11, 0, 0, 0, 0, msg(57)},
      {6, 13, 11, 15, 11, 0, 0, -1, 0, "12"},
      {8, 6, 12, 16, 12, 0, 0, 0, 0, msg(60)},
      {8, 6, 13, 16, 13, 0, 0, 1, 0, msg(58)},
      {8, 6, 14, 16, 14, 0, 0, 0, 0, msg(86)},
      {8, 38, 11, 68, 11, 0, 0, 1, 0, msg(59)},
      {8, 38, 12, 68, 12, 0, 0, 0, 0, msg(64)},
      {8, 38, 13, 68, 13, 0, 0, 1, 0, msg(79)},
      {8, 38, 14, 68, 14, 0, 0, 0, 0, msg(87)},
      {8, 6, 15, 36, 15, 0, 0, 0, 0, msg(134)},  // verify after writing: off by default
  };
  for (int i = 0; i < WRITE_DIALOG_ITEMS; ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const FarDialogItem& item = dialog.items[i];
    EXPECT_EQ(item.Type, expected[i].type);
    EXPECT_EQ(item.X1, expected[i].x1);
    EXPECT_EQ(item.Y1, expected[i].y1);
    EXPECT_EQ(item.X2, expected[i].x2);
    EXPECT_EQ(item.Y2, expected[i].y2);
    EXPECT_EQ(item.Flags, expected[i].flags);
    EXPECT_EQ(item.DefaultButton, expected[i].default_button);
    // Item 18 is the speed field: what it holds in this place is its mask, a pointer with no fixed
    // value to compare. Its text is checked after the loop.
    if (expected[i].selected >= 0) {
      EXPECT_EQ(item.Selected, expected[i].selected);
    }
    EXPECT_EQ(item.Focus, expected[i].focus);
    // Data goes into a std::string so that the characters are compared, not addresses.
    EXPECT_EQ(std::string(item.Data), expected[i].text);
  }
  ASSERT_NE(dialog.items[18].Mask, nullptr);
  EXPECT_STREQ(dialog.items[18].Mask, "99");
}

// Which recorder line is selected and where the focus starts, for the number of recorders
// found and the stored choices; a stored index that names no recorder found now selects
// none, and the focus starts on the image-file box.
TEST_F(WriteTest, RecorderLinesAndFocusFollowTheDriveTableAndTheSettings) {
  // Recorder n sits on item 5 + n. With 4 recorders and stored index 3, item 8 is selected; the
  // focus is there too when the target is a recorder, but on item 9 when it is an image file.
  // Valid indexes end at recorders - 1, so index 3 with 3 recorders, one past the last, selects
  // nothing, just as -1 and 99 do.
  const struct {
    int recorders;
    int32_t write_to_file;
    int32_t burn_drive_n;
    int selected;  // item, or -1 for none
    int focus;     // item
  } cases[] = {
      {0, 0, 0, -1, 9},  {0, 1, 2, -1, 9}, {4, 0, 3, 8, 8}, {4, 1, 3, 8, 9},
      {2, 0, 1, 6, 6},   {2, 0, 3, -1, 9}, {2, 0, -1, -1, 9}, {2, 1, 99, -1, 9},
      {1, 0, 0, 5, 5},   {3, 0, 3, -1, 9}, {1, 0, 1, -1, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.recorders) + " recorders, write_to_file " +
                 std::to_string(c.write_to_file) + ", burn_drive_n " +
                 std::to_string(c.burn_drive_n));
    // A new start for each case builds the drive table for that many recorders. The check for
    // exactly one dialog further down also relies on it, since nothing else here clears what the
    // host recorded.
    start(c.recorders);
    ASSERT_EQ(drive_table.drive_count, c.recorders);
    settings.write_to_file = c.write_to_file;
    settings.burn_drive_n = c.burn_drive_n;
    ui().answer_dialog(-1);
    write_operation();
    ASSERT_EQ(ui().dialogs().size(), 1u);
    const std::vector<FarDialogItem>& items = ui().dialogs()[0].items;
    // Items 5 to 8 are the four recorder lines. Those beyond the number of recorders found are
    // plain text with a placeholder, so they cannot be chosen.
    for (int line = 0; line < 4; ++line) {
      const FarDialogItem& item = items[5 + line];
      if (line < c.recorders) {
        EXPECT_EQ(item.Type, ITEM_RADIO_BUTTON) << line;
        EXPECT_STREQ(item.Data, drive_table.entries[line].ident);
      } else {
        EXPECT_EQ(item.Type, ITEM_TEXT) << line;
        EXPECT_EQ(std::string(item.Data), msg(53));
      }
      // A case with -1 matches none of the four lines, so it demands that all of them are
      // unselected.
      EXPECT_EQ(item.Selected, 5 + line == c.selected ? 1 : 0) << line;
    }
    // The box shows the stored target even when it gets the focus for want of a recorder: with 2
    // recorders, index 3 and write_to_file 0 it is focused but not ticked.
    EXPECT_EQ(items[9].Selected, c.write_to_file);
    for (int i = 0; i < WRITE_DIALOG_ITEMS; ++i) EXPECT_EQ(items[i].Focus, i == c.focus ? 1 : 0) << i;
    EXPECT_EQ(settings.burn_drive_n, c.burn_drive_n);  // cancelled: kept as stored
  }
}

// Every answer given differs from the stored value, so an item that is not read back leaves a
// difference. The comparison covers the whole record, which also catches a change to a setting
// that has no item in the dialog.
TEST_F(WriteTest, ConfirmedAnswersBecomeSettingsAndAreSavedBeforeAnyCheck) {
  start(2);
  settings.write_to_file = 1;
  settings.burn_drive_n = 0;
  // The callback edits the items as a user would before confirming. Both recorder lines are set by
  // hand, so that exactly one of them is selected when the answers are read.
  confirm_dialog([](FarDialogItem* items) {
    items[5].Selected = 0;
    items[6].Selected = 1;
    items[9].Selected = 0;  // the recorder becomes the target
    std::snprintf(items[10].Data, DIALOG_DATA_SIZE, "/elsewhere/new.iso");
    for (int i : {11, 12, 13}) items[i].Selected = !items[i].Selected;
    std::snprintf(items[15].Data, DIALOG_DATA_SIZE, "NEW LABEL");
    std::snprintf(items[18].Data, DIALOG_DATA_SIZE, "12");
    // Items 19 to 26 are the eight check boxes after the speed field, "verify after writing" being
    // the last.
    for (int i = 19; i <= 26; ++i) items[i].Selected = !items[i].Selected;
  });
  ui().answer_message(0);  // the recorder write is refused
  // The copy has to be made before the write, which overwrites the settings: the inverted values
  // below are derived from what was stored before the dialog.
  const Settings before = settings;
  write_operation();

  Settings expected = before;
  expected.burn_drive_n = 1;
  expected.write_to_file = 0;
  std::snprintf(expected.file_name, sizeof expected.file_name, "/elsewhere/new.iso");
  expected.joliet = !before.joliet;
  expected.strict_iso = !before.strict_iso;
  expected.dos_comp = !before.dos_comp;
  std::snprintf(expected.vol_label, sizeof expected.vol_label, "NEW LABEL");
  expected.speed = 12;
  expected.max_speed = !before.max_speed;
  expected.finalize_cd = !before.finalize_cd;
  expected.buf_underrun_free = !before.buf_underrun_free;
  expected.force_erase = !before.force_erase;
  expected.test_mode = !before.test_mode;
  expected.mode2 = !before.mode2;
  expected.auto_eject = !before.auto_eject;
  expected.verify_after_write = !before.verify_after_write;
  EXPECT_EQ(settings_bytes(), settings_bytes(expected));
  // The write itself ended in a refusal, so finding the answers in the stored settings shows that
  // they were saved before the target was checked.
  EXPECT_EQ(settings_bytes(reloaded_settings()), settings_bytes(expected))
      << "the answers were not saved";
}

// Index 1 is stored, not 0, so that falling back to the first recorder would be noticed. The
// target still changes: only the recorder choice is kept when no line is selected.
TEST_F(WriteTest, NoRecorderLineSelectedKeepsTheStoredRecorder) {
  start(2);
  settings.write_to_file = 1;
  settings.burn_drive_n = 1;
  confirm_dialog([](FarDialogItem* items) {
    items[5].Selected = 0;
    items[6].Selected = 0;
    items[9].Selected = 0;
  });
  ui().answer_message(0);
  write_operation();
  EXPECT_EQ(settings.burn_drive_n, 1);
  EXPECT_EQ(settings.write_to_file, 0);
}

TEST_F(WriteTest, CancelledDialogChangesNothing) {
  start(2);
  // Besides the cancel button, the dialog can end with no item at all (-1) or with an item that is
  // not the write button, such as the frame (0) or the image-file box (9). None of these may count
  // as a confirmation.
  const int closing_answers[] = {WRITE_ITEM_CANCEL, -1, 0, 9};
  for (const int answer : closing_answers) {
    SCOPED_TRACE("closed with " + std::to_string(answer));
    // The dialog is opened four times after a single start, so the record is cleared for the event
    // count below to cover one round.
    ui().clear();
    const std::string memory_before = settings_bytes();
    const std::string stored_before = stored_settings();
    // Without stored settings the later comparison would match empty with empty and prove nothing.
    ASSERT_FALSE(stored_before.empty());
    // The items are changed before the dialog closes, so the test fails if they are read back
    // without looking at how it was closed.
    ui().answer_dialog([answer](FarDialogItem* items, int) {
      items[6].Selected = 1;
      items[5].Selected = 0;
      items[9].Selected = !items[9].Selected;
      std::snprintf(items[10].Data, DIALOG_DATA_SIZE, "/changed.iso");
      std::snprintf(items[15].Data, DIALOG_DATA_SIZE, "CHANGED");
      std::snprintf(items[18].Data, DIALOG_DATA_SIZE, "48");
      for (int i = 19; i <= 26; ++i) items[i].Selected = !items[i].Selected;
      return answer;
    });
    write_operation();
    EXPECT_EQ(settings_bytes(), memory_before);
    EXPECT_EQ(stored_settings(), stored_before);
    ASSERT_EQ(ui().events().size(), 1u);  // the dialog only: no screen saved, no box
    EXPECT_EQ(ui().events()[0].kind, Event::DIALOG);
  }
}

// Two limits apply and the tighter one wins: 32 characters, counted as UTF-8 characters and not
// bytes, and the number of bytes passed in.
TEST(VolumeLabelCutTest, CutsAtThirtyTwoCharactersWithinTheSetting) {
  const std::string e_acute = "\xC3\xA9";       // 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // 3 bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // With 63 bytes, 31 two-byte characters take 62 and a 32nd would need 64; 21 three-byte ones
  // fill 63 exactly; 15 four-byte ones take 60 and the next would need 64. After "AB" only 20
  // three-byte characters fit, 62 bytes in all. In contrast, 31 letters and one three-byte
  // character are 34 bytes, so there the character limit decides.
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"VOLUME_LABEL", "VOLUME_LABEL"},
      {std::string(32, 'A'), std::string(32, 'A')},
      {std::string(40, 'A'), std::string(32, 'A')},
      {std::string(31, 'A') + euro + "BCD", std::string(31, 'A') + euro},
      {std::string(30, 'A') + smile + "BC", std::string(30, 'A') + smile + "B"},
      // The setting holds 63 bytes: a cut inside a character is never made.
      {repeat(e_acute, 40), repeat(e_acute, 31)},
      {repeat(euro, 40), repeat(euro, 21)},
      {repeat(smile, 20), repeat(smile, 15)},
      {"AB" + repeat(euro, 21), "AB" + repeat(euro, 20)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_volume_label(c.text.c_str(), 63), c.expected) << c.text;
  }
}

// The typed label has 44 one-byte characters. That is within the 63 bytes of the setting, so it is
// the limit of 32 characters that cuts it, to "A VERY LONG VOLUME LABEL THAT GO".
TEST_F(WriteTest, LongVolumeLabelIsCutWhenReadBack) {
  start(0);
  const std::string typed = "A VERY LONG VOLUME LABEL THAT GOES ON AND ON";
  confirm_dialog([&](FarDialogItem* items) {
    std::snprintf(items[15].Data, DIALOG_DATA_SIZE, "%s", typed.c_str());
    // With no recorder found, choosing a recorder as the target ends the write in a refusal box,
    // after the settings are saved. The test needs no image file this way.
    items[9].Selected = 0;
  });
  ui().answer_message(0);
  write_operation();
  EXPECT_EQ(std::string(settings.vol_label), typed.substr(0, 32));
  EXPECT_EQ(std::string(reloaded_settings().vol_label), typed.substr(0, 32));
}

// Zero counts as no speed: "0" and "00" keep the 8 set before, just like an empty field or one
// that starts with a letter.
TEST_F(WriteTest, ASpeedFieldWithoutASpeedKeepsTheSpeedSetBefore) {
  const struct {
    const char* typed;
    int32_t kept;
  } cases[] = {{"12", 12}, {"", 8}, {"ab", 8}, {"x5", 8}, {"0", 8}, {"00", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    start(0);
    // Set again for each case, since the first one changes the speed to 12.
    settings.speed = 8;
    confirm_dialog([&](FarDialogItem* items) {
      std::snprintf(items[WRITE_ITEM_SPEED].Data, DIALOG_DATA_SIZE, "%s", c.typed);
      items[9].Selected = 0;
    });
    ui().answer_message(0);
    write_operation();
    EXPECT_EQ(settings.speed, c.kept);
    EXPECT_EQ(reloaded_settings().speed, c.kept);
  }
}

// Digits are read from the first character up to the first that is not one, so "8 " gives 8 while
// " 5" gives 0, leading blanks not being skipped. A number too large for the type stops at its
// maximum, 2147483647. The result 0 also stands for "no number", which the dialog takes as "keep
// the old speed".
TEST(SpeedTextTest, TheNumberAtTheStart) {
  const struct {
    const char* text;
    int32_t speed;
  } cases[] = {{"4", 4}, {"12", 12}, {"8 ", 8}, {"", 0}, {"x5", 0}, {" 5", 0}, {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(parse_speed(c.text), c.speed) << c.text;
}

TEST_F(WriteTest, ImagePathTooLongForTheSettingIsRefusedUnchanged) {
  start(0);
  // The name is padded so that folder, slash and name make 256 characters, one more than the
  // setting holds beside its terminator. For a folder path of 20 characters that is 235 letters.
  const std::string path = out.file(std::string(256 - out.path().size() - 1, 'p'));
  ASSERT_EQ(path.size(), 256u);
  const std::string memory_before = settings_bytes();
  const std::string stored_before = stored_settings();
  // The label is changed as well, to show that the refusal drops all the answers and not just the
  // path.
  confirm_dialog([&](FarDialogItem* items) {
    items[9].Selected = 1;
    std::snprintf(items[10].Data, DIALOG_DATA_SIZE, "%s", path.c_str());
    std::snprintf(items[15].Data, DIALOG_DATA_SIZE, "CHANGED");
  });
  ui().answer_message(0);
  write_operation();

  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box shows the path shortened to two thirds of the console width, so the expected line is
  // made with the same function.
  const std::vector<std::string> lines = {"Ortolan", msg(15),
                                          fit_text(path.c_str(), plugin_state.console_width * 2 / 3), msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(boxes[0].flags, 9u);
  EXPECT_EQ(boxes[0].help_topic, "");
  EXPECT_EQ(settings_bytes(), memory_before);
  EXPECT_EQ(stored_settings(), stored_before);
  // The first 255 characters are what a silently truncated path would be; no file may appear under
  // that name.
  EXPECT_FALSE(std::filesystem::exists(path.substr(0, 255)));
}

// The other side of the limit: 255 characters plus the terminator fill the setting, and the path
// must be stored and used whole.
TEST_F(WriteTest, ImagePathOfTheSettingsFullLengthIsWritten) {
  start(0);
  const std::string path = out.file(std::string(255 - out.path().size() - 1, 'p'));
  ASSERT_EQ(path.size(), 255u);
  confirm_image_file(path);
  ui().answer_message(0);
  write_operation();
  EXPECT_TRUE(notes_after_done().empty());
  EXPECT_EQ(std::string(settings.file_name), path);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace ortolan

namespace ortolan {
namespace {

// Settings that cannot be saved get a note that names their file and the reason, once; the
// write goes on with the answers in memory.
TEST_F(WriteTest, SettingsThatCannotBeSavedGetANote) {
  start(0);
  // A regular file where the settings folder should be: no one, root included, can save.
  ASSERT_TRUE(test_support::write_file(local.file("blocked"), "not a folder"));
  // The variable stays redirected until the test ends, because the second save at the end has to
  // fail as well.
  test_support::ScopedEnv blocked("XDG_CONFIG_HOME", local.file("blocked"));
  confirm_image_file(out.file("x.iso"));
  ui().answer_message(0);
  ui().answer_message(0);  // the box that says the image file was written
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  // Two boxes are answered, the note and the one about the written image. The note is picked out
  // by its message, and the size check makes sure it has the detail line read below.
  std::vector<host::MessageBox> notes;
  for (const host::MessageBox& box : boxes) {
    if (box.lines.size() > 2 && box.lines[1] == msg(130)) notes.push_back(box);
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].lines[2].find(local.file("blocked")), std::string::npos) << notes[0].lines[2];
  EXPECT_NE(notes[0].lines[2].find("Not a directory"), std::string::npos) << notes[0].lines[2];
  // The failed save does not stop the write: the image exists although the settings could not be
  // stored.
  EXPECT_TRUE(test_support::read_file(out.file("x.iso")).has_value());
  // Told once: a second failed save says nothing more.
  EXPECT_EQ(save_settings(), -1);
  EXPECT_EQ(answered_boxes().size(), boxes.size());
}

}  // namespace
}  // namespace ortolan
