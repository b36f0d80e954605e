// The write driver through the scripted host: an image file written from the layout with a
// box that says so, the boxes of a failing layout, of an image file that cannot be created and
// of a full device (each naming the path and the system's reason), and the refusal of a
// write to a recorder.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/progress.h"
#include "base/status.h"
#include "iso/image_stream.h"
#include "recorder/drive_table.h"
#include "tree/image_tree.h"
#include "ui/progress_boxes.h"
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

TEST_F(WriteDriverTest, ImageFileFromTheMenuIsWrittenAndSaysSo) {
  start(0);
  const std::string contents = add_local_file("data.bin", 5000);
  const std::string image = out.file("disc.iso");
  confirm_dialog([&](FarDialogItem* items) {
    items[WRITE_ITEM_TO_FILE].Selected = 1;
    std::snprintf(items[WRITE_ITEM_IMAGE_PATH].Data, DIALOG_DATA_SIZE, "%s", image.c_str());
    std::snprintf(items[WRITE_ITEM_VOLUME_LABEL].Data, DIALOG_DATA_SIZE, "HOLIDAY");
  });
  ui().answer_message(0);
  EXPECT_EQ(session->host.open_plugin(OPEN_FROM_PLUGINS_MENU, 2), PANEL_NONE);

  // The screen comes back, then one box says the image file was written.
  const std::vector<Event::Kind> expected = {Event::DIALOG, Event::SAVE_SCREEN,
                                             Event::RESTORE_SCREEN, Event::MESSAGE};
  EXPECT_EQ(event_kinds(), expected);
  const std::vector<std::string> done = {"Ortolan", msg(0), image, msg(19)};
  ASSERT_EQ(answered_boxes().size(), 1u);
  EXPECT_EQ(answered_boxes()[0].lines, done);
  EXPECT_TRUE(notes_after_done().empty());
  EXPECT_TRUE(ui().screen().empty());  // the progress boxes are gone with the saved screen
  EXPECT_TRUE(producer_ran());
  EXPECT_EQ(image_tree.volume_label, "HOLIDAY");

  const std::string bytes = test_support::read_file(image).value_or("");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size() % 2048, 0u);
  EXPECT_NE(bytes.find(contents), std::string::npos);
  EXPECT_NE(bytes.find("HOLIDAY"), std::string::npos);
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"disc.iso"});
}

// "Verify after writing" is for a disc: an image file is written with its session
// checksums but without the runs a read-back compares, which cost a second MD5.
TEST_F(WriteDriverTest, AnImageFileIsNotHashedForAReadBack) {
  start(0);
  add_local_file("data.bin", 300000);
  const std::string image = out.file("disc.iso");
  settings.verify_after_write = 1;
  confirm_dialog([&](FarDialogItem* items) {
    items[WRITE_ITEM_TO_FILE].Selected = 1;
    std::snprintf(items[WRITE_ITEM_IMAGE_PATH].Data, DIALOG_DATA_SIZE, "%s", image.c_str());
  });
  ui().answer_message(0);
  EXPECT_EQ(session->host.open_plugin(OPEN_FROM_PLUGINS_MENU, 2), PANEL_NONE);
  settings.verify_after_write = 0;
  ASSERT_EQ(answered_boxes().size(), 1u);
  EXPECT_EQ(answered_boxes()[0].lines[1], msg(0));
  EXPECT_TRUE(producer_ran());
  EXPECT_TRUE(streamed_ranges().empty());
  EXPECT_NE(test_support::read_file(image).value_or("").find("libisofs_checksum_tag_v1"),
            std::string::npos);
}

// Sources that change while the image is written: the image is written as laid out, and a
// warning after it names the first of them and how many more.
std::vector<std::string> sources_to_shrink;

int shrink_sources_when_streaming(const EngineEvent& event) {
  if (event.type == EVENT_SECTOR) {
    for (const std::string& path : sources_to_shrink) std::filesystem::resize_file(path, 10);
    sources_to_shrink.clear();
  }
  return display_event(event);
}

TEST_F(WriteDriverTest, SourcesChangedWhileWrittenAreNamedAfterTheWrite) {
  start(0);
  add_local_file("a_first.bin", 300000);
  add_local_file("b_shrinks.bin", 400000);
  add_local_file("c_shrinks.bin", 400000);
  const std::string image = out.file("disc.iso");
  const struct {
    size_t changed;
    std::string detail;
  } cases[] = {
      {1, local.file("b_shrinks.bin") + ": changed while it was read"},
      {2, local.file("b_shrinks.bin") + ": changed while it was read, and 1 more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changed);
    ui().clear();
    // Back to their full length, then shrunk once the first file's data is under way.
    for (const char* name : {"b_shrinks.bin", "c_shrinks.bin"}) {
      ASSERT_TRUE(test_support::write_file(local.file(name), std::string(400000, 'x')));
    }
    sources_to_shrink = {local.file("b_shrinks.bin")};
    if (c.changed == 2) sources_to_shrink.push_back(local.file("c_shrinks.bin"));
    set_progress_hook(&shrink_sources_when_streaming);
    confirm_image_file(image);
    ui().answer_message(0);
    ui().answer_message(0);
    write_operation();
    set_progress_hook(&display_event);

    const std::vector<host::MessageBox> boxes = notes_after_done();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(102), c.detail, msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    EXPECT_EQ(boxes[0].flags, 9u);
    EXPECT_EQ(boxes[0].help_topic, "WriteErrors");
    // Written whole, at the size laid out.
    const std::string written = test_support::read_file(image).value_or("");
    EXPECT_EQ(written.size() % 2048, 0u);
    EXPECT_GT(written.size(), 1100000u);
  }
}

// The panel shows a file at the size it had when it was added, also after a write that
// measured it again and wrote it at its new size.
TEST_F(WriteDriverTest, ThePanelKeepsTheSizeAFileHadWhenAdded) {
  start(0);
  const PanelHandle panel = session->host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  ASSERT_NE(panel, PANEL_NONE);
  add_local_file("grows.bin", 1000);
  ASSERT_TRUE(test_support::write_file(local.file("grows.bin"), std::string(5000, 'x')));
  const std::string image = out.file("disc.iso");
  confirm_image_file(image);
  ui().answer_message(0);
  write_operation();
  EXPECT_EQ(notes_after_done().size(), 0u);
  PluginPanelItem* items = nullptr;
  int count = 0;
  ASSERT_EQ(session->host.get_find_data(panel, &items, &count, 0), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(items[0].FindData.FileSizeLow, 1000u);
  session->host.free_find_data(panel, items, count);
  // The image holds what the file held at the write.
  const std::string written = test_support::read_file(image).value_or("");
  EXPECT_NE(written.find(std::string(5000, 'x')), std::string::npos);
}

// A label too long for its field is written shortened, and the write says so, naming it as
// written; one that fits shows nothing.
TEST_F(WriteDriverTest, AShortenedLabelIsReportedAfterTheWrite) {
  start(0);
  add_local_file("data.bin", 100);
  const std::string image = out.file("disc.iso");
  const std::string long_label = "Urlaub 2026 mit einem sehr langen Namen";
  // Strict ISO 9660 names (the default) put it in d-characters in the primary descriptor.
  const std::string strict_label = "URLAUB_2026_MIT_EINEM_SEHR_LANGEN_NAMEN";
  const struct {
    std::string label;
    int joliet;
    std::string as_written;  // empty: no box
  } cases[] = {
      {"HOLIDAY", 1, ""},
      {long_label, 0, "\"" + strict_label.substr(0, 32) + "\""},
      {long_label, 1,
       "\"" + strict_label.substr(0, 32) + "\", Joliet: \"" + long_label.substr(0, 16) + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui().clear();
    confirm_dialog([&](FarDialogItem* items) {
      items[WRITE_ITEM_TO_FILE].Selected = 1;
      items[WRITE_ITEM_JOLIET].Selected = c.joliet;
      std::snprintf(items[WRITE_ITEM_IMAGE_PATH].Data, DIALOG_DATA_SIZE, "%s", image.c_str());
      std::snprintf(items[WRITE_ITEM_VOLUME_LABEL].Data, DIALOG_DATA_SIZE, "%s", c.label.c_str());
    });
    ui().answer_message(0);
    if (!c.as_written.empty()) ui().answer_message(0);
    write_operation();
    const std::vector<host::MessageBox> boxes = notes_after_done();
    if (c.as_written.empty()) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(104), c.as_written, msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    const std::string written = test_support::read_file(image).value_or("");
    ASSERT_GE(written.size(), 17u * 2048);
    EXPECT_EQ(written.substr(16 * 2048 + 40, 32), strict_label.substr(0, 32));
  }
}

// The image written into a folder of its own layout leaves out the file it replaces (under
// any of its names: a second link, a symbolic link as the target), says so once, and puts
// the entries back into the layout afterwards.
TEST_F(WriteDriverTest, TheImageFileItselfIsLeftOutAndNamed) {
  start(0);
  const std::string kept = add_local_file("a_kept.bin", 3000);
  const std::string image = local.file("m_image.iso");
  const std::string old_image(4096, 'O');
  const std::string other_name = local.file("z_other_name.iso");
  // The old image, also under another name (a write replaces the file, and so the link).
  const auto make_old_image = [&] {
    std::filesystem::remove(other_name);
    ASSERT_TRUE(test_support::write_file(image, old_image));
    std::filesystem::create_hard_link(image, other_name);
  };
  make_old_image();
  ASSERT_EQ(add_file(image.c_str(), "m_image.iso"), 0);
  ASSERT_EQ(add_file(other_name.c_str(), "z_other_name.iso"), 0);
  const std::string link = out.file("link.iso");
  std::filesystem::create_symlink(image, link);

  for (const std::string& target : {image, link}) {
    SCOPED_TRACE(target);
    make_old_image();
    ui().clear();
    confirm_image_file(target);
    ui().answer_message(0);
    ui().answer_message(0);
    write_operation();

    const std::vector<host::MessageBox> boxes = notes_after_done();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(103), image, msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    EXPECT_EQ(boxes[0].flags & 1u, 0u);  // a note, not a warning
    const std::string written = test_support::read_file(image).value_or("");
    EXPECT_NE(written.find(kept), std::string::npos);
    EXPECT_EQ(written.find(std::string(2048, 'O')), std::string::npos);
    EXPECT_EQ(written.find("M_IMAGE.ISO"), std::string::npos);
    EXPECT_EQ(written.find("Z_OTHER_"), std::string::npos);

    // The layout is whole again, in its order.
    std::vector<std::string> names;
    for (ImageNode* child = image_tree.root->first_child; child; child = child->next_sibling) {
      names.emplace_back(child->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a_kept.bin", "m_image.iso", "z_other_name.iso"}));
    EXPECT_EQ(image_tree.root->last_child->name(), "z_other_name.iso");
    EXPECT_EQ(image_tree.root->last_child->prev_sibling->name(), "m_image.iso");
  }

  // Written again and again, the image stays the same size: it never holds itself.
  std::vector<uintmax_t> sizes;
  for (int run = 0; run < 3; ++run) {
    ui().clear();
    confirm_image_file(image);
    ui().answer_message(0);
    ui().answer_message(0);
    write_operation();
    sizes.push_back(std::filesystem::file_size(image));
  }
  EXPECT_EQ(sizes, std::vector<uintmax_t>(3, sizes[0]));

  // Another target leaves nothing out and says nothing more.
  ui().clear();
  confirm_image_file(out.file("elsewhere.iso"));
  ui().answer_message(0);
  write_operation();
  EXPECT_TRUE(notes_after_done().empty());
  EXPECT_NE(test_support::read_file(out.file("elsewhere.iso")).value_or("").find(old_image),
            std::string::npos);
}

TEST_F(WriteDriverTest, ImageFileThatCannotBeCreatedNamesItsPath) {
  start(0);
  add_local_file("data.bin", 3000);
  std::filesystem::create_directory(out.file("folder"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{out.file("missing/disc.iso"), "No such file or directory"},
               {out.file("folder"), "Is a directory"}};
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    ui().clear();
    confirm_image_file(path);
    ui().answer_message(0);
    write_operation();

    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(10), path + ": " + reason, msg(19)};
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
  ui().answer_message(0);
  write_operation();
  EXPECT_TRUE(notes_after_done().empty());
  EXPECT_NE(test_support::read_file(image).value_or("").find(added), std::string::npos);
}

TEST_F(WriteDriverTest, DevicesAreWrittenAndAFullOneFails) {
  start(0);
  add_local_file("data.bin", 3000);
  confirm_image_file("/dev/null");
  ui().answer_message(0);
  write_operation();
  EXPECT_TRUE(notes_after_done().empty());
  EXPECT_TRUE(producer_ran());

  ui().clear();
  confirm_image_file("/dev/full");
  ui().answer_message(0);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string> lines = {"Ortolan", msg(10),
                                          "/dev/full: No space left on device", msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(boxes[0].flags, 9u);
  EXPECT_EQ(boxes[0].help_topic, "WriteErrors");
}

TEST_F(WriteDriverTest, FailedLayoutShowsItsStatusAndLeavesTheFileAlone) {
  start(0);
  settings.strict_iso = 1;
  settings.rock_ridge = 0;  // with Rock Ridge they would be relocated
  // Folders nested far deeper than strict ISO 9660 names allow.
  ASSERT_EQ(make_dir_path("a/b/c/d/e/f/g/h/i/j/k/l"), 0);
  const std::string image = out.file("disc.iso");
  ASSERT_TRUE(test_support::write_file(image, "an older image"));
  confirm_image_file(image);
  ui().answer_message(0);
  write_operation();

  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::vector<std::string> lines = {
      "Ortolan", msg(14), "/a/b/c/d/e/f/g/h: level 9, the root being level 1", msg(19)};
  EXPECT_EQ(boxes[0].lines, lines);
  EXPECT_EQ(boxes[0].flags, 9u);
  EXPECT_EQ(boxes[0].help_topic, "ISO_Notes");
  EXPECT_EQ(test_support::read_file(image), "an older image");
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"disc.iso"});
  EXPECT_FALSE(producer_ran());
  EXPECT_EQ(ui().events().back().kind, Event::RESTORE_SCREEN);
}

// A source file gone or grown past what an image can hold by the time of the write: the
// layout's box names it and why.
TEST_F(WriteDriverTest, FailedLayoutNamesTheSourceAndWhy) {
  start(0);
  add_local_file("data.bin", 3000);
  const std::string source = local.file("data.bin");
  const struct {
    const char* what;
    std::function<void()> change;
    std::string detail;
  } cases[] = {
      {"removed", [&] { std::filesystem::remove(source); }, source + ": No such file or directory"},
      {"4 GiB", [&] {
         ASSERT_TRUE(test_support::write_file(source, ""));
         std::filesystem::resize_file(source, 0x100000000ull);
       },
       source + ": 4 GiB or larger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui().clear();
    c.change();
    confirm_image_file(out.file("disc.iso"));
    ui().answer_message(0);
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> lines = {"Ortolan", msg(5), c.detail, msg(19)};
    EXPECT_EQ(boxes[0].lines, lines);
    EXPECT_FALSE(producer_ran());
  }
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
  // The job is a packed record: each field is compared as a value (unary +), not bound to
  // a reference at a possibly misaligned address.
  EXPECT_EQ(+job.joliet, 0);
  EXPECT_EQ(+job.test_mode, 1);
  EXPECT_EQ(+job.speed, 24);
  EXPECT_EQ(+job.max_speed, 0);
  EXPECT_EQ(+job.force_erase, 1);
  EXPECT_EQ(+job.finalize_cd, 1);
  EXPECT_EQ(+job.mode2, 0);
  EXPECT_EQ(+job.buf_size, 0x123456u);
  EXPECT_EQ(+job.priority_class, 128);
  EXPECT_EQ(+job.data_supply_priority, 2);
  EXPECT_EQ(+job.write_priority, 15);
  EXPECT_EQ(+job.strict_iso, 0);
  EXPECT_EQ(+job.dos_comp, 0);
  EXPECT_EQ(+job.buf_underrun_free, 0);
  EXPECT_EQ(+job.auto_eject, 0);
  EXPECT_EQ(+job.image_path, nullptr);
  EXPECT_EQ(+job.start_lba, 0u);
}

}  // namespace
}  // namespace ortolan
