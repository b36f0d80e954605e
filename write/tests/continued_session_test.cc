// Continuing a disc in a virtual CD recorder: the new-layout dialog reads the last session
// back, files are added and replaced, the next session is burnt, and readers we did not
// write (xorriso, isoinfo, bsdtar) read the last session whole, every file byte for byte.
// Discs written by another tool (genisoimage, with and without Joliet) are continued too.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/events.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "tests/support/run_command.h"
#include "tree/image_tree.h"
#include "ui/new_layout_dialog.h"
#include "write/tests/write_fixture.h"

namespace ortolan {
namespace {

namespace fs = std::filesystem;

// Tree path (from the disc's root, with '/') to the file's contents.
using DiscFiles = std::map<std::string, std::string>;

class ContinuedSessionTest : public WriteTest {
 protected:
  // The plug-in with one virtual CD-R, or the recorder `drive` (an ORTOLAN_DRIVES entry).
  void start_recorder(const std::string& drive = "") {
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", drive.empty() ? "virtual:cdr:" + disc() : drive);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    settings.write_to_file = 0;
    settings.finalize_cd = 0;
    settings.auto_eject = 0;
    settings.test_mode = 0;
    settings.joliet = 1;
  }

  std::string disc() const { return discs.file("disc"); }

  // Adds a local file of `contents` at tree path `path`, replacing a file of that name.
  void put(const std::string& path, const std::string& contents) {
    const std::string source = local.file("src" + std::to_string(sources++));
    ASSERT_TRUE(test_support::write_file(source, contents));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && change_dir(path.substr(0, slash).c_str()) == 0) {
      delete_entry(path.substr(slash + 1).c_str());
      change_dir("/");
    } else {
      delete_entry(path.c_str());
    }
    ASSERT_EQ(add_file(source.c_str(), path.c_str()), 0) << path;
    expected["/" + path] = contents;
  }

  static std::string contents_of(const std::string& seed, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (i * 7 + seed.size() * 13 + seed[0]) % 26);
    return text;
  }

  // Burns the layout onto the recorder's disc and expects the success box.
  void burn() {
    confirm_dialog([](FarDialogItem* items) { items[WRITE_ITEM_TO_FILE].Selected = 0; });
    ui().answer_message(0);
    const size_t before = answered_boxes().size();
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    ASSERT_EQ(boxes.back().lines, (std::vector<std::string>{"Ortolan", msg(0), msg(19)}));
  }

  // The new-layout dialog answered as a user continuing the disc in the first recorder.
  void continue_disc() {
    const size_t boxes = answered_boxes().size();
    ui().answer_dialog([](FarDialogItem* items, int) {
      for (int i = 0; i < MAX_DRIVES; ++i) items[RECORDER_CHOICE_FIRST_RECORDER + i].Selected = i == 0;
      items[NEW_LAYOUT_ITEM_CONTINUE].Selected = 1;
      return static_cast<int>(RECORDER_CHOICE_CONFIRM);
    });
    start_new_layout();
    EXPECT_EQ(answered_boxes().size(), boxes) << "a warning after reading the disc";
  }

  // The first block of the disc's last complete session, as READ TOC tells it.
  uint32_t last_session_start() {
    const platform::EventHandle event = platform::event_create(true, false);
    uint8_t toc[TOC_SESSIONS_LENGTH] = {};
    AspiExecuteScsi request;
    EXPECT_EQ(send_and_wait(drive_table.entries[0], READ_TOC_SESSIONS, toc, sizeof toc, event, &request),
              ASPI_STATUS_DONE);
    platform::event_close(event);
    return static_cast<uint32_t>(toc[8]) << 24 | toc[9] << 16 | toc[10] << 8 | toc[11];
  }

  // The files below `folder`, as paths from it with a leading '/', and their contents.
  static DiscFiles files_below(const std::string& folder) {
    DiscFiles found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
      found[path] = test_support::read_file(entry.path().string()).value_or("<unreadable>");
    }
    return found;
  }

  // Each reader, told the last session's start, lists every expected file and gives it
  // back byte for byte, and nothing else.
  void readers_see_expected_files() {
    const uint32_t start = last_session_start();
    SCOPED_TRACE("session at block " + std::to_string(start));
    if (test_support::program_on_path("xorriso")) {
      const std::string at = std::to_string(start);
      test_support::CommandRun run = test_support::run_command(
          {"xorriso", "-indev", disc(), "-load", "sbsector", at, "-find", "/", "-type", "f"},
          "LC_ALL=C.UTF-8");
      EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
      for (const auto& [path, contents] : expected) {
        EXPECT_NE(run.output.find("'" + path + "'"), std::string::npos) << path << "\n" << run.output;
      }
      test_support::TempDir into;
      run = test_support::run_command({"xorriso", "-indev", disc(), "-load", "sbsector", at,
                                       "-osirrox", "on", "-extract", "/", into.file("x")},
                                      "LC_ALL=C.UTF-8");
      EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
      EXPECT_TRUE(files_below(into.file("x")) == expected) << "xorriso extraction differs";
    }
    if (test_support::program_on_path("isoinfo")) {
      // Told where the session starts (-T), isoinfo reads the disc file as a drive gives it.
      // (-N is for a session's image on its own: on the whole disc it seeks before block 0.)
      const std::string at = std::to_string(start);
      const test_support::CommandRun list = test_support::run_command(
          {"isoinfo", "-T", at, "-J", "-f", "-i", disc()}, "LC_ALL=C.UTF-8");
      EXPECT_EQ(list.exit_status, 0) << test_support::describe(list);
      for (const auto& [path, contents] : expected) {
        EXPECT_NE(list.output.find(path + "\n"), std::string::npos) << path << "\n" << list.output;
        const test_support::CommandRun extract = test_support::run_command(
            {"isoinfo", "-T", at, "-J", "-i", disc(), "-x", path}, "LC_ALL=C.UTF-8");
        EXPECT_TRUE(extract.output == contents) << "isoinfo extraction of " << path << " differs";
      }
    }
    if (test_support::program_on_path("bsdtar")) {
      // bsdtar reads the descriptors at block 16 only: a copy of the disc whose descriptor
      // set there is the last session's is what a reader told the session start sees.
      std::string bytes = test_support::read_file(disc()).value_or("");
      ASSERT_GE(bytes.size(), (uint64_t{start} + 19) * 2048);
      bytes.replace(16 * 2048, 3 * 2048, bytes.substr((uint64_t{start} + 16) * 2048, 3 * 2048));
      test_support::TempDir copy;
      ASSERT_TRUE(test_support::write_file(copy.file("disc"), bytes));
      fs::create_directory(copy.file("x"));
      const test_support::CommandRun run =
          test_support::run_command({"bsdtar", "xf", copy.file("disc"), "-C", copy.file("x")});
      EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
      EXPECT_TRUE(files_below(copy.file("x")) == expected) << "bsdtar extraction differs\n" << run.output;
    }
  }

  // The imported layout: each expected file, marked as on the disc, with its size.
  void layout_holds_expected_files_on_disc() {
    for (const auto& [path, contents] : expected) {
      std::string folder = "/", name = path.substr(1);
      const size_t slash = path.rfind('/');
      if (slash > 0) folder = path.substr(0, slash), name = path.substr(slash + 1);
      ASSERT_EQ(change_dir(folder.c_str()), 0) << path;
      const ImageNode* node = find_child(image_tree.current_dir, name);
      ASSERT_NE(node, nullptr) << path;
      EXPECT_EQ(node->on_disc, 1) << path;
      EXPECT_EQ(node->size, contents.size()) << path;
    }
    change_dir("/");
  }

  DiscFiles expected;
  int sources = 0;
};

// Three sessions in a row, each adding files and replacing one; after each, the last
// session holds every file of every session in its newest version.
TEST_F(ContinuedSessionTest, ThreeSessionsEachReadWholeByOtherReaders) {
  start_recorder();
  put("readme.txt", contents_of("r1", 1200));
  put("photos/a.jpg", contents_of("a", 70000));
  put("empty.dat", "");
  burn();
  readers_see_expected_files();

  continue_disc();
  layout_holds_expected_files_on_disc();
  put("photos/b.jpg", contents_of("b", 5000));
  put("readme.txt", contents_of("r2", 3000));  // replaces the first session's
  put("docs/long name with spaces.txt", contents_of("l", 2049));
  burn();
  readers_see_expected_files();

  continue_disc();
  layout_holds_expected_files_on_disc();
  put("photos/a.jpg", contents_of("a2", 100));
  put("docs/deeper/c.bin", contents_of("c", 4096));
  burn();
  readers_see_expected_files();
  EXPECT_EQ(expected.size(), 6u);
}

// The volume space of a continued session counts from block 0; the path tables and both
// roots lie inside the session.
TEST_F(ContinuedSessionTest, DescriptorsOfAContinuedSessionCountFromBlockZero) {
  start_recorder();
  put("a.txt", "first");
  burn();
  continue_disc();
  put("b.txt", "second");
  burn();
  const uint32_t start = last_session_start();
  ASSERT_GT(start, 0u);
  const std::string bytes = test_support::read_file(disc()).value_or("");
  ASSERT_GE(bytes.size(), (uint64_t{start} + 19) * 2048);
  auto le32 = [&](uint64_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  const uint64_t disc_blocks = bytes.size() / 2048;
  for (uint64_t descriptor : {uint64_t{start} + 16, uint64_t{start} + 17}) {
    const uint64_t at = descriptor * 2048;
    const uint32_t space = le32(at + 80);
    EXPECT_GT(space, start);
    EXPECT_EQ(space, disc_blocks) << "the session is the last thing on the disc";
    for (uint64_t field : {at + 140, at + 156 + 2}) {
      EXPECT_GE(le32(field), start + 18);
      EXPECT_LT(le32(field), space);
    }
  }
}

// A disc whose first session another tool wrote, with or without Joliet: imported (version
// suffixes stripped), continued, and read whole in its second session.
TEST_F(ContinuedSessionTest, ForeignFirstSessionsAreContinued) {
  if (!test_support::program_on_path("genisoimage")) GTEST_SKIP() << "genisoimage not installed";
  for (const bool joliet : {true, false}) {
    SCOPED_TRACE(joliet ? "genisoimage -J" : "genisoimage");
    expected.clear();
    test_support::TempDir tree;
    fs::create_directories(tree.file("DOCS"));
    const DiscFiles first = {{"/README.TXT", contents_of("f1", 3000)},
                             {"/DOCS/NOTES.TXT", contents_of("f2", 10)},
                             {"/DOCS/EMPTY.DAT", ""}};
    for (const auto& [path, contents] : first) {
      ASSERT_TRUE(test_support::write_file(tree.path() + path, contents));
    }
    std::vector<std::string> argv{"genisoimage", "-quiet", "-o", disc()};
    if (joliet) argv.push_back("-J");
    argv.push_back(tree.path());
    const test_support::CommandRun made = test_support::run_command(argv);
    ASSERT_EQ(made.exit_status, 0) << test_support::describe(made);
    const uint64_t blocks = fs::file_size(disc()) / 2048;
    ASSERT_TRUE(test_support::write_file(
        disc() + ".state", "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\ntrack 1 session 1 start 0 length " +
                               std::to_string(blocks) + " complete yes mode 1\n"));
    start_recorder();
    continue_disc();
    expected = first;
    layout_holds_expected_files_on_disc();
    put("DOCS/NOTES.TXT", contents_of("n2", 777));
    put("new file.txt", contents_of("n", 5000));
    burn();
    readers_see_expected_files();
    session.reset();
    fs::remove(disc());
    fs::remove(disc() + ".state");
  }
}

}  // namespace
}  // namespace ortolan

namespace ortolan {
namespace {

// A layout that continues a disc whose next session cannot be written is refused at once,
// with OK only: another disc would not hold the files the layout refers to, so none is
// asked for. The disc is left as it was.
TEST_F(ContinuedSessionTest, ADiscThatCannotTakeTheNextSessionIsRefusedWithoutAskingForAnother) {
  const struct {
    const char* name;
    bool finalize;
    uint64_t added;  // bytes of the file added on top
    int message;
  } cases[] = {
      {"closed", true, 10, 129},
      {"too little room", false, 30u << 20, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(disc());
    fs::remove(disc() + ".state");
    start_recorder("virtual:cdr:" + disc() + ",capacity=20000");
    put("a.txt", "first");
    settings.finalize_cd = c.finalize ? 1 : 0;
    burn();
    settings.finalize_cd = 0;
    continue_disc();
    const std::string big = local.file("big" + std::to_string(sources++));
    ASSERT_TRUE(test_support::write_file(big, ""));
    fs::resize_file(big, c.added);
    ASSERT_EQ(add_file(big.c_str(), "big.bin"), 0);
    const std::string before = test_support::read_file(disc() + ".state").value_or("");

    confirm_dialog([](FarDialogItem* items) { items[WRITE_ITEM_TO_FILE].Selected = 0; });
    ui().answer_message(0);
    const size_t boxes_before = answered_boxes().size();
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), boxes_before + 1);
    const host::MessageBox& refused = boxes.back();
    EXPECT_EQ(refused.button_count, 1);
    EXPECT_EQ(refused.lines.front(), msg(74));
    EXPECT_EQ(refused.lines[1], msg(c.message));
    EXPECT_EQ(refused.lines.back(), msg(19));
    EXPECT_EQ(test_support::read_file(disc() + ".state").value_or(""), before);
  }
}

// Erasing the disc a layout continues would leave the new session pointing at erased data:
// the write dialog refuses the forced erase with a box and opens again as it was left;
// nothing is saved or sent.
TEST_F(ContinuedSessionTest, TheWriteDialogRefusesToEraseTheDiscALayoutContinues) {
  start_recorder("virtual:cdrw:" + disc());
  put("a.txt", "first");
  burn();
  continue_disc();
  put("b.txt", "second");
  const std::string before = test_support::read_file(disc() + ".state").value_or("");
  const Settings settings_before = settings;

  confirm_dialog([](FarDialogItem* items) {
    items[WRITE_ITEM_TO_FILE].Selected = 0;
    items[WRITE_ITEM_FORCE_ERASE].Selected = 1;
  });
  ui().answer_message(0);
  bool still_ticked = false;
  ui().answer_dialog([&](FarDialogItem* items, int) {
    still_ticked = items[WRITE_ITEM_FORCE_ERASE].Selected != 0;
    return static_cast<int>(WRITE_ITEM_CANCEL);
  });
  const size_t dialogs_before = ui().dialogs().size();
  write_operation();
  EXPECT_EQ(ui().dialogs().size(), dialogs_before + 2);
  EXPECT_TRUE(still_ticked) << "the dialog opens again as the user left it";
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().lines[1], msg(124));
  EXPECT_EQ(boxes.back().help_topic, "MultisessionNotes");
  EXPECT_EQ(settings_bytes(), settings_bytes(settings_before));
  EXPECT_EQ(test_support::read_file(disc() + ".state").value_or(""), before);
}

}  // namespace
}  // namespace ortolan
