// Erasing through the dialog and erase_disc against virtual recorders: the commands sent
// for a minimal and a full blank, a CD-R named as one, a busy drive, refusals, the
// dialog's lines and answers, and what is saved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/status.h"
#include "recorder/drive_table.h"
#include "recorder/erase.h"
#include "recorder/tests/burn_fixture.h"
#include "recorder/transfer_ring.h"
#include "recorder/write_engine.h"
#include "settings/settings.h"
#include "ui/erase_dialog.h"

namespace ortolan {
namespace {

int32_t one_sector_producer(WriteJob /*job*/) {
  const std::string sector(2048, 'x');
  const int32_t status = ring_put(sector.data(), sector.size()) == 0 ? 0 : 10;
  signal_producer_finished();
  return status;
}

class EraseTest : public BurnFixture {
 protected:
  // Records one session on the disc, so that it is not blank.
  void write_a_session() {
    WriteJob job;
    job.image_path = nullptr;
    job.track_number = 1;
    job.auto_eject = 0;
    ASSERT_EQ(run_write_job(job, one_sector_producer), 0);
    clear_log();
  }

  int disc_status() {
    const platform::EventHandle event = platform::event_create(true, false);
    uint8_t info[DISC_INFORMATION_LENGTH] = {};
    AspiExecuteScsi request;
    send_and_wait(drive_table.entries[0], READ_DISC_INFORMATION, info, sizeof info, event, &request);
    platform::event_close(event);
    return info[2] & 0x03;
  }

  // Answers the erase dialog: recorder line `line` (-1: none) and the full check box.
  void confirm(int line, bool full) {
    ui().answer_dialog([line, full](FarDialogItem* items, int) {
      for (int i = 0; i < 4; ++i) items[RECORDER_CHOICE_FIRST_RECORDER + i].Selected = i == line;
      items[ERASE_ITEM_FULL].Selected = full;
      return static_cast<int>(RECORDER_CHOICE_CONFIRM);
    });
  }

  host::ScriptedFrontEnd& ui() { return session->ui; }
  std::string msg(int id) { return session->msg(id); }

  std::vector<host::MessageBox> answered_boxes() {
    std::vector<host::MessageBox> boxes;
    for (const host::MessageBox& box : ui().messages()) {
      if (box.button_count > 0) boxes.push_back(box);
    }
    return boxes;
  }
};

const std::string UNIT_READY = "00 00 00 00 00 00";
const std::string DISC_INFO = "51 00 00 00 00 00 00 00 22 00";
const std::string MODE_SELECT = "55 10 00 00 00 00 00 00 3C 00";
const std::string PREVENT = "1E 00 00 00 01 00";
const std::string ALLOW = "1E 00 00 00 00 00";
const std::string BLANK_MIN = "A1 01 00 00 00 00 00 00 00 00 00 00";
const std::string BLANK_ALL = "A1 00 00 00 00 00 00 00 00 00 00 00";

TEST_F(EraseTest, BlanksAWrittenCdRwMinimallyOrCompletely) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "minimal");
    start("", "cdrw");
    write_a_session();
    ASSERT_EQ(disc_status(), 1);
    clear_log();
    EXPECT_EQ(erase_disc(0, full), 0);
    EXPECT_EQ(engine_status, 0);
    EXPECT_EQ(cdbs(), (std::vector<std::string>{UNIT_READY, DISC_INFO, MODE_SELECT, PREVENT,
                                                full ? BLANK_ALL : BLANK_MIN, ALLOW}));
    // The erase form of the write parameters: track at once, no test, no protection.
    EXPECT_EQ(commands()[2].parameters.substr(16, 14), "053201C4080000");
    EXPECT_EQ(commands()[2].parameters.substr(32, 2), "00");
    EXPECT_EQ(disc_status(), 0);
  }
}

TEST_F(EraseTest, RefusalsEndWithTheirSenseAndAllowTheMediumAgain) {
  const struct {
    const char* name;
    const char* kind;
    const char* fail;
    int32_t status;
    int32_t sense;
    std::vector<std::string> sent;
  } cases[] = {
      // Named as a write-once disc before anything would be blanked.
      {"a CD-R cannot be blanked", "cdr", "", 122, 0, {UNIT_READY, DISC_INFO}},
      {"the drive refuses BLANK", "cdrw", ",fail=op:A1#1=5/30/06", 10, 0x053006,
       {UNIT_READY, DISC_INFO, MODE_SELECT, PREVENT, BLANK_MIN, ALLOW}},
      {"write parameters refused", "cdrw", ",fail=op:55#1", 10, 0x044400,
       {UNIT_READY, DISC_INFO, MODE_SELECT, ALLOW}},
      {"no disc", "cdrw", ",fail=nodisc", 10, 0x023A00,
       {UNIT_READY, DISC_INFO, MODE_SELECT, ALLOW}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.fail, c.kind);
    last_sense = 0;
    EXPECT_EQ(erase_disc(0, false), c.status);
    EXPECT_EQ(last_sense, c.sense) << std::hex << last_sense;
    EXPECT_EQ(cdbs(), c.sent);
  }
}

TEST_F(EraseTest, ANonexistentRecorderIsNeverAddressed) {
  start("", "cdrw");
  for (const int32_t index : {-1, 1, MAX_DRIVES}) EXPECT_EQ(erase_disc(index, true), 1);
  EXPECT_TRUE(cdbs().empty());
}

TEST_F(EraseTest, DialogFromTheMenuErasesShowsItsBoxAndSavesTheChoice) {
  start("", "cdrw");
  write_a_session();
  settings.full_blank = 0;
  confirm(0, true);
  ui().answer_message(0);
  EXPECT_EQ(session->host.open_plugin(OPEN_FROM_PLUGINS_MENU, 0), PANEL_NONE);
  ASSERT_EQ(ui().dialogs().size(), 1u);
  EXPECT_EQ(ui().dialogs()[0].help_topic, "EraseDlg");
  EXPECT_EQ(cdbs().back(), ALLOW);
  EXPECT_EQ(cdbs()[4], BLANK_ALL);
  EXPECT_EQ(disc_status(), 0);
  // The box while the drive blanks, gone afterwards; then one box says the disc was erased.
  bool erasing_box = false;
  for (const host::MessageBox& box : ui().messages()) {
    erasing_box |= box.lines == std::vector<std::string>{"Ortolan", msg(73)};
  }
  EXPECT_TRUE(erasing_box);
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{"Ortolan", msg(141), msg(19)}));
  EXPECT_EQ(boxes[0].flags & 1u, 0u);
  EXPECT_TRUE(ui().screen().empty());
  EXPECT_EQ(settings.full_blank, 1);
  Settings stored = settings;
  settings = default_settings();
  load_settings();
  EXPECT_EQ(settings.full_blank, 1);
  settings = stored;
}

// Each failure says what went wrong, not only the drive's refusal: a CD-R is named as one,
// a drive held elsewhere as busy. The choice is saved all the same.
TEST_F(EraseTest, AFailedEraseSaysWhyAndStillSavesTheChoice) {
  const struct {
    const char* name;
    const char* kind;
    std::string options;
    int line;  // the recorder erased
    int title, text;
    const char* help_topic;
  } cases[] = {
      {"a CD-R", "cdr", "", 0, 23, 122, ""},
      {"the drive refuses BLANK", "cdrw", ",fail=op:A1#1=5/30/06", 0, 10, 94, "WriteErrors"},
      // The second drive serves the same disc, whose files the first one holds.
      {"the drive is in use elsewhere", "cdrw", ";virtual:cdrw:" + disc(), 1, 10, 123,
       "WriteErrors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A disc with files, which the first drive holds (one never written is held by none).
    ASSERT_TRUE(test_support::write_file(disc(), ""));
    start(c.options, c.kind);
    settings.full_blank = 0;
    confirm(c.line, true);
    ui().answer_message(0);
    erase_dialog();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].help_topic, c.help_topic);
    EXPECT_EQ(boxes[0].lines[0], msg(c.title));
    EXPECT_EQ(boxes[0].lines[1], msg(c.text));
    settings = default_settings();
    load_settings();
    EXPECT_EQ(settings.full_blank, 1);
    EXPECT_EQ(settings.blank_drive_n, c.line);
  }
}

TEST_F(EraseTest, CancelledDialogSendsNothingAndSavesNothing) {
  start("", "cdrw");
  const std::string stored = test_support::read_file(session->settings_file()).value_or("");
  settings.full_blank = 0;
  ui().answer_dialog([](FarDialogItem* items, int) {
    items[ERASE_ITEM_FULL].Selected = 1;
    return static_cast<int>(RECORDER_CHOICE_CANCEL);
  });
  erase_dialog();
  EXPECT_TRUE(cdbs().empty());
  EXPECT_EQ(settings.full_blank, 0);
  EXPECT_EQ(test_support::read_file(session->settings_file()).value_or(""), stored);
}

TEST_F(EraseTest, DialogListsTheRecordersAndPreselectsTheRememberedOne) {
  const std::string second = dir.file("second");
  env.reset();
  env.emplace("ORTOLAN_DRIVES", "virtual:cdrw:" + disc() + ";virtual:cdr:" + second);
  session.emplace();
  session->attach(test_support::in_process_entry_points());
  settings.blank_drive_n = 1;
  settings.full_blank = 1;
  FarDialogItem items[RECORDER_CHOICE_ITEMS];
  build_erase_dialog(items);
  EXPECT_EQ(items[3].Type, ITEM_RADIO_BUTTON);
  EXPECT_EQ(items[3].Flags, unsigned{ITEM_FLAG_GROUP});
  EXPECT_EQ(items[3].Selected, 0);
  EXPECT_EQ(items[4].Type, ITEM_RADIO_BUTTON);
  EXPECT_EQ(items[4].Selected, 1);
  EXPECT_EQ(items[4].Focus, 1);
  EXPECT_STREQ(items[4].Data, drive_table.entries[1].ident);
  for (int i : {5, 6}) {
    EXPECT_EQ(items[i].Type, ITEM_TEXT);
    EXPECT_EQ(items[i].Data, msg(53));
  }
  EXPECT_EQ(items[7].Selected, 1);
  // A remembered recorder that is not listed preselects none.
  settings.blank_drive_n = 3;
  build_erase_dialog(items);
  EXPECT_EQ(items[3].Selected + items[4].Selected, 0);
}

TEST_F(EraseTest, WithoutARecorderTheDialogOffersNoneAndErasesNothing) {
  env.reset();
  env.emplace("ORTOLAN_DRIVES", "");
  session.emplace();
  session->attach(test_support::in_process_entry_points());
  confirm(-1, false);
  ui().answer_message(0);
  erase_dialog();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].lines[1], msg(17));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ui().dialogs()[0].items[3 + i].Type, ITEM_TEXT);
  }
}

}  // namespace
}  // namespace ortolan
