// The write driver through the scripted host: an image file written from the layout with no
// box on success, the boxes of a failing layout, of an image file that cannot be created and
// of a full device, and the refusal of a write to a recorder.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "recorder/drive_table.h"
#include "shell/plugin_state.h"
#include "shell/status.h"
#include "tree/image_tree.h"
#include "write/tests/write_fixture.h"
#include "write/write_driver.h"

namespace ortolan {
namespace {

using Event = host::ScriptedFrontEnd::Event;

class WriteDriverTest : public WriteTest {
 protected:
  // Puts a local file of `size` bytes into the layout as `name`; returns its contents.
  std::string add_local_file(const std::string& name, size_t size) {
    std::string contents;
    for (size_t i = 0; i < size; ++i) contents += static_cast<char>('A' + i % 23);
    const std::string source = local.file(name);
    EXPECT_TRUE(test_support::write_file(source, contents));
    EXPECT_EQ(add_file(source.c_str(), name.c_str()), 0);
    return contents;
  }

  // The kinds of the recorded events, boxes without buttons left out.
  std::vector<Event::Kind> event_kinds() {
    std::vector<Event::Kind> kinds;
    for (const Event& event : ui().events()) {
      if (event.kind == Event::MESSAGE && ui().messages()[event.index].button_count == 0) {
        continue;
      }
      kinds.push_back(event.kind);
    }
    return kinds;
  }

  // True when a box titled with message 43 (a sector of the image produced) was drawn.
  bool producer_ran() {
    return std::any_of(ui().messages().begin(), ui().messages().end(),
                       [&](const host::MessageBox& box) { return box.title() == msg(43); });
  }

  // The folder's names, sorted.
  static std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WriteDriverTest, ImageFileFromTheMenuIsWrittenWithoutABox) {
  start(0);
  const std::string contents = add_local_file("data.bin", 5000);
  const std::string image = out.file("disc.iso");
  confirm_dialog([&](FarDialogItem* items) {
    items[WRITE_ITEM_TO_FILE].Selected = 1;
    std::snprintf(items[WRITE_ITEM_IMAGE_PATH].Data, DIALOG_DATA_SIZE, "%s", image.c_str());
    std::snprintf(items[WRITE_ITEM_VOLUME_LABEL].Data, DIALOG_DATA_SIZE, "HOLIDAY");
  });
  EXPECT_EQ(session->host.open_plugin(OPEN_FROM_PLUGINS_MENU, 2), PANEL_NONE);

  const std::vector<Event::Kind> expected = {Event::DIALOG, Event::SAVE_SCREEN,
                                             Event::RESTORE_SCREEN};
  EXPECT_EQ(event_kinds(), expected);
  EXPECT_TRUE(ui().screen().empty());  // the progress boxes are gone with the saved screen
  EXPECT_TRUE(producer_ran());
  EXPECT_EQ(volume_label, "HOLIDAY");

  const std::string bytes = test_support::read_file(image).value_or("");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size() % 2048, 0u);
  EXPECT_NE(bytes.find(contents), std::string::npos);
  EXPECT_NE(bytes.find("HOLIDAY"), std::string::npos);
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"disc.iso"});
}

TEST_F(WriteDriverTest, ImageFileThatCannotBeCreatedNamesItsPath) {
  start(0);
  add_local_file("data.bin", 3000);
  std::filesystem::create_directory(out.file("folder"));
  const std::string paths[] = {out.file("missing/disc.iso"), out.file("folder")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ui().clear();
    confirm_image_file(path);
    ui().answer_message(0);
    write_operation();

    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {
        "Ortolan", msg(10), fit_text(path.c_str(), console_width * 2 / 3), msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    EXPECT_EQ(boxes[0].flags, 9u);
    EXPECT_EQ(boxes[0].help_topic, "WriteErrors");
    EXPECT_FALSE(producer_ran());
    const std::vector<Event::Kind> expected = {Event::DIALOG, Event::SAVE_SCREEN, Event::MESSAGE,
                                               Event::RESTORE_SCREEN};
    EXPECT_EQ(event_kinds(), expected);
    EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(std::filesystem::is_empty(out.file("folder")));
  }

  // The layout made for the refused write was discarded: a file added since is written.
  ui().clear();
  const std::string added = add_local_file("added.bin", 4000);
  const std::string image = out.file("disc.iso");
  confirm_image_file(image);
  write_operation();
  EXPECT_TRUE(answered_boxes().empty());
  EXPECT_NE(test_support::read_file(image).value_or("").find(added), std::string::npos);
}

TEST_F(WriteDriverTest, DevicesAreWrittenAndAFullOneFails) {
  start(0);
  add_local_file("data.bin", 3000);
  confirm_image_file("/dev/null");
  write_operation();
  EXPECT_TRUE(answered_boxes().empty());
  EXPECT_TRUE(producer_ran());

  ui().clear();
  confirm_image_file("/dev/full");
  ui().answer_message(0);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string> lines = {"Ortolan", msg(10), msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(boxes[0].flags, 9u);
  EXPECT_EQ(boxes[0].help_topic, "WriteErrors");
}

TEST_F(WriteDriverTest, FailedLayoutShowsItsStatusAndLeavesTheFileAlone) {
  start(0);
  settings.strict_iso = 1;
  // Folders nested far deeper than strict ISO 9660 names allow.
  ASSERT_EQ(make_dir_path("a/b/c/d/e/f/g/h/i/j/k/l"), 0);
  const std::string image = out.file("disc.iso");
  ASSERT_TRUE(test_support::write_file(image, "an older image"));
  confirm_image_file(image);
  ui().answer_message(0);
  write_operation();

  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string> lines = {"Ortolan", msg(14), msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(boxes[0].flags, 9u);
  EXPECT_EQ(boxes[0].help_topic, "ISO_Notes");
  EXPECT_EQ(test_support::read_file(image), "an older image");
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"disc.iso"});
  EXPECT_FALSE(producer_ran());
  EXPECT_EQ(ui().events().back().kind, Event::RESTORE_SCREEN);
}

TEST_F(WriteDriverTest, EmptyImagePathIsRefused) {
  start(0);
  confirm_image_file("");
  ui().answer_message(0);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string> lines = {"Ortolan", msg(1), msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(settings.write_to_file, 1);  // saved before the check
}

// A write to a recorder with no recorder found, or with none of the recorder lines
// selected, is refused before a device is addressed, with a reason that depends on what the
// dialog offered.
TEST_F(WriteDriverTest, RecorderWritesWithoutAChosenRecorderAreRefused) {
  const struct {
    int recorders;
    bool select_none;
    int message;
    const char* topic;
  } cases[] = {
      {0, false, 17, "ASPI_Notes"},   // no recorder found at all
      {2, true, 1, ""},               // none of the recorder lines selected
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.recorders) + " recorders");
    start(c.recorders);
    add_local_file("data.bin", 3000);
    std::vector<std::pair<std::string, std::string>> discs_before;
    for (const std::string& name : names_in(discs.path())) {
      discs_before.emplace_back(name, test_support::read_file(discs.file(name)).value_or(""));
    }
    const bool select_none = c.select_none;
    confirm_dialog([select_none](FarDialogItem* items) {
      items[WRITE_ITEM_TO_FILE].Selected = 0;
      if (select_none) {
        for (int i = 5; i < 9; ++i) items[i].Selected = 0;
      }
    });
    ui().answer_message(0);
    write_operation();

    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(c.message), msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    EXPECT_EQ(boxes[0].flags, 9u);
    EXPECT_EQ(boxes[0].help_topic, c.topic);
    EXPECT_FALSE(producer_ran());
    const std::vector<Event::Kind> expected = {Event::DIALOG, Event::SAVE_SCREEN, Event::MESSAGE,
                                               Event::RESTORE_SCREEN};
    EXPECT_EQ(event_kinds(), expected);
    std::vector<std::pair<std::string, std::string>> discs_after;
    for (const std::string& name : names_in(discs.path())) {
      discs_after.emplace_back(name, test_support::read_file(discs.file(name)).value_or(""));
    }
    EXPECT_EQ(discs_after, discs_before);
  }
}

TEST_F(WriteDriverTest, JobCarriesTheSettings) {
  start(0);
  settings.joliet = 0;
  settings.test_mode = 1;
  settings.speed = 24;
  settings.max_speed = 0;
  settings.force_erase = 1;
  settings.finalize_cd = 1;
  settings.mode2 = 0;
  settings.buf_size = 0x123456;
  settings.priority_class = 128;
  settings.data_supply_priority = 2;
  settings.write_priority = 15;
  settings.strict_iso = 0;
  settings.dos_comp = 0;
  settings.buf_underrun_free = 0;
  settings.auto_eject = 0;
  const WriteJob job = job_from_settings();
  EXPECT_EQ(job.joliet, 0);
  EXPECT_EQ(job.test_mode, 1);
  EXPECT_EQ(job.speed, 24);
  EXPECT_EQ(job.max_speed, 0);
  EXPECT_EQ(job.force_erase, 1);
  EXPECT_EQ(job.finalize_cd, 1);
  EXPECT_EQ(job.mode2, 0);
  EXPECT_EQ(job.buf_size, 0x123456u);
  EXPECT_EQ(job.priority_class, 128);
  EXPECT_EQ(job.data_supply_priority, 2);
  EXPECT_EQ(job.write_priority, 15);
  EXPECT_EQ(job.strict_iso, 0);
  EXPECT_EQ(job.dos_comp, 0);
  EXPECT_EQ(job.buf_underrun_free, 0);
  EXPECT_EQ(job.auto_eject, 0);
  EXPECT_EQ(job.image_path, nullptr);
  EXPECT_EQ(job.start_lba, 0u);
}

}  // namespace
}  // namespace ortolan
