// The write driver's recorder path through the scripted host and a virtual recorder: the
// burnt disc is the image file byte for byte and other readers read it; the disc checks
// with their boxes and retries; the forced erase; and the boxes of failures, judged by the
// commands the drive logged.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/status.h"
#include "iso/image_layout.h"
#include "iso/image_stream.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/fault_injection.h"
#include "recorder/drive_table.h"
#include "recorder/erase.h"
#include "recorder/scsi_command.h"
#include "tests/support/run_command.h"
#include "tree/image_tree.h"
#include "write/tests/write_fixture.h"
#include "write/write_driver.h"

namespace ortolan {
namespace {

class BurnDriverTest : public WriteTest {
 protected:
  void SetUp() override { platform::console_clear_injected(); }
  void TearDown() override {
    platform::console_clear_injected();
    platform::fault_clear();
  }

  // Starts the plug-in with one virtual recorder of `kind` and `options`, its commands
  // logged, and a layout of a few files in two folders.
  void start_recorder(const std::string& options = "", const std::string& kind = "cdr") {
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES",
                       "virtual:" + kind + ":" + disc() + ",log=" + log() + options);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    test_support::write_file(log(), "");
    settings.write_to_file = 0;
    settings.force_erase = 0;
    settings.test_mode = 0;
    settings.auto_eject = 0;
  }
  void add_layout() {
    for (const auto& [name, size] : std::vector<std::pair<std::string, size_t>>{
             {"readme.txt", 1200}, {"photos/a.jpg", 70000}, {"photos/b.jpg", 5}}) {
      std::string contents;
      for (size_t i = 0; i < size; ++i) contents += static_cast<char>('a' + (i * 31 + name.size()) % 26);
      const std::string source = local.file(std::to_string(sources++));
      ASSERT_TRUE(test_support::write_file(source, contents));
      ASSERT_EQ(add_file(source.c_str(), name.c_str()), 0);
    }
  }

  std::string disc() const { return discs.file("disc"); }
  std::string log() const { return discs.file("commands.log"); }

  // The operation codes the drive received, polls left out.
  std::vector<std::string> operations() const {
    std::vector<std::string> codes;
    std::istringstream lines(test_support::read_file(log()).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("5C", 0) != 0) codes.push_back(line.substr(0, 2));
    }
    return codes;
  }
  bool received(const std::string& operation) const {
    for (const std::string& code : operations()) {
      if (code == operation) return true;
    }
    return false;
  }

  // Confirms the write dialog for the first recorder.
  void confirm_recorder() {
    confirm_dialog([](FarDialogItem* items) { items[WRITE_ITEM_TO_FILE].Selected = 0; });
  }

  int disc_status() {
    const platform::EventHandle event = platform::event_create(true, false);
    uint8_t info[DISC_INFORMATION_LENGTH] = {};
    AspiExecuteScsi request;
    send_and_wait(drive_table.entries[0], READ_DISC_INFORMATION, info, sizeof info, event, &request);
    platform::event_close(event);
    return info[2] & 0x03;
  }

  // The disc check's question before a session of its own hides `earlier` sessions.
  std::string session_question(int earlier) {
    std::string text = msg(125);
    text.replace(text.find("%u"), 2, std::to_string(earlier));
    return text;
  }

  const host::MessageBox* box_titled(const std::string& title) {
    for (const host::MessageBox& box : ui().messages()) {
      if (box.button_count > 0 && box.title() == title) return &box;
    }
    return nullptr;
  }

  int sources = 0;
};

// The disc from block 0 is the image file of the same layout, byte for byte, with the
// image's own times fixed; independent readers list its files.
TEST_F(BurnDriverTest, TheBurntDiscIsTheImageFileAndReadersReadIt) {
  test_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
  start_recorder();
  add_layout();
  confirm_recorder();
  ui().answer_message(0);
  write_operation();
  // The success box, after the progress was drawn back.
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{"Ortolan", msg(0), msg(19)}));
  EXPECT_EQ(boxes[0].flags, 0u);
  EXPECT_TRUE(ui().screen().size() <= 1u);
  bool progress_box = false;
  for (const host::MessageBox& box : ui().messages()) progress_box |= box.title() == msg(43);
  EXPECT_TRUE(progress_box);

  const std::string image = out.file("same.iso");
  confirm_image_file(image);
  ui().answer_message(0);
  write_operation();
  const std::string file_bytes = test_support::read_file(image).value_or("");
  ASSERT_GT(file_bytes.size(), 30u * 2048);
  const std::string disc_bytes = test_support::read_file(disc()).value_or("");
  ASSERT_GE(disc_bytes.size(), file_bytes.size());
  EXPECT_TRUE(disc_bytes.substr(0, file_bytes.size()) == file_bytes);
  EXPECT_EQ(disc_status(), 1);  // appendable: the session is closed, the disc is not

  if (test_support::program_on_path("xorriso")) {
    const test_support::CommandRun run =
        test_support::run_command({"xorriso", "-indev", disc(), "-find", "/"}, "LC_ALL=C.UTF-8");
    EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
    EXPECT_NE(run.output.find("'/photos/a.jpg'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("'/readme.txt'"), std::string::npos) << run.output;
  }
  if (test_support::program_on_path("isoinfo")) {
    const test_support::CommandRun run =
        test_support::run_command({"isoinfo", "-i", disc(), "-J", "-f"}, "LC_ALL=C.UTF-8");
    EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
    EXPECT_NE(run.output.find("/photos/b.jpg"), std::string::npos) << run.output;
  }
  if (test_support::program_on_path("bsdtar")) {
    const test_support::CommandRun run = test_support::run_command({"bsdtar", "tf", disc()});
    EXPECT_EQ(run.exit_status, 0) << test_support::describe(run);
    EXPECT_NE(run.output.find("photos/a.jpg"), std::string::npos) << run.output;
  }
}

// A closed disc: the box offers another try; a blank disc inserted before the answer is
// then written without the dialog again.
TEST_F(BurnDriverTest, ClosedDiscThenABlankOneInsertedIsWritten) {
  start_recorder("", "cdrw");
  add_layout();
  settings.finalize_cd = 1;
  confirm_recorder();
  ui().answer_message(0);
  write_operation();
  ASSERT_EQ(disc_status(), 2);  // complete
  test_support::write_file(log(), "");

  settings.finalize_cd = 0;
  confirm_recorder();
  int checks = 0;
  ui().answer_message([&](const host::MessageBox& box) {
    ++checks;
    // A closed CD-RW can be written once erased: the box says how.
    EXPECT_EQ(box.lines,
              (std::vector<std::string>{msg(74), msg(75), msg(127), msg(19), msg(20)}));
    EXPECT_EQ(box.help_topic, "MultisessionNotes");
    return 0;  // check again: still closed
  });
  ui().answer_message([&](const host::MessageBox&) {
    ++checks;
    EXPECT_EQ(erase_disc(0, false), 0);  // the user puts in a blank disc
    return 0;
  });
  ui().answer_message(0);  // the success box
  write_operation();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(ui().dialogs().size(), 2u);  // one dialog per write, none for the retries
  EXPECT_EQ(answered_boxes().back().lines[1], msg(0));
  EXPECT_EQ(disc_status(), 1);
}

TEST_F(BurnDriverTest, ClosedDiscCancelledSendsNoWrite) {
  start_recorder("", "cdrw");
  add_layout();
  settings.finalize_cd = 1;
  confirm_recorder();
  ui().answer_message(0);
  write_operation();
  test_support::write_file(log(), "");
  for (const int answer : {1, -1}) {
    confirm_recorder();
    ui().answer_message(answer);
    write_operation();
    EXPECT_FALSE(received("2A"));
    EXPECT_FALSE(received("1E"));  // the medium was never locked
  }
}

// A translation whose space line is long: the line of the space box stays within 99
// characters, and the box is still the one that asks for another disc.
TEST_F(BurnDriverTest, SpaceLineOfALongTranslationStaysWithinItsBound) {
  const std::string format = "\"Free: %u KiB, image: %u KiB\"";
  std::string language =
      test_support::read_file(test_support::bin_dir() + "/OrtolanEng.lng").value_or("");
  const size_t at = language.find(format);
  ASSERT_NE(at, std::string::npos);
  language.replace(at, format.size(), "\"" + std::string(120, 'L') + format.substr(1));
  test_support::TempDir resources;
  ASSERT_TRUE(test_support::write_file(resources.file("OrtolanEng.lng"), language));
  ASSERT_TRUE(test_support::write_file(
      resources.file("OrtolanEng.hlf"),
      test_support::read_file(test_support::bin_dir() + "/OrtolanEng.hlf").value_or("")));

  start_recorder(",capacity=20");
  session->unload();
  std::string error;
  ASSERT_TRUE(session->host.attach(test_support::in_process_entry_points(), resources.path(),
                                   &error))
      << error;
  add_layout();
  confirm_recorder();
  ui().answer_message(1);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title(), msg(74));
  EXPECT_EQ(boxes[0].lines.at(2), std::string(99, 'L'));
  EXPECT_FALSE(received("2A"));
}

// Free space against the image size: one block short shows the space box with both in
// KiB; exactly enough is written.
TEST_F(BurnDriverTest, SpaceCheckRefusesOneBlockShortAndWritesExactlyEnough) {
  start_recorder();
  add_layout();
  uint32_t total = 0;
  WriteJob job = job_from_settings();
  ASSERT_EQ(layout_image(job.image(), &total), 0);
  release_layout();

  start_recorder(",capacity=" + std::to_string(total - 1));
  add_layout();
  confirm_recorder();
  ui().answer_message(1);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string space = "Free: " + std::to_string((total - 1) * 2) + " KiB, image: " +
                            std::to_string(total * 2) + " KiB";
  EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{msg(74), msg(76), space, msg(19), msg(20)}));
  EXPECT_FALSE(received("2A"));

  std::filesystem::remove(disc());
  std::filesystem::remove(disc() + ".state");
  start_recorder(",capacity=" + std::to_string(total));
  add_layout();
  confirm_recorder();
  ui().answer_message(0);
  write_operation();
  EXPECT_EQ(answered_boxes().back().lines[1], msg(0));
  EXPECT_TRUE(received("2A"));

  // No room for another session: the drive reports the disc complete, and it is refused.
  test_support::write_file(log(), "");
  ui().clear();
  confirm_recorder();
  ui().answer_message(-1);
  write_operation();
  ASSERT_EQ(answered_boxes().size(), 1u);
  EXPECT_EQ(answered_boxes()[0].lines[1], msg(75));
  EXPECT_FALSE(received("2A"));
}

// A disc that holds a session: a session of its own would hide its files, so the disc
// check asks first, before anything is written. Cancel writes nothing; "New session"
// writes it.
TEST_F(BurnDriverTest, ADiscWithSessionsAsksBeforeASessionOfItsOwn) {
  for (const int answer : {1, -1, 0}) {
    SCOPED_TRACE(answer);
    std::filesystem::remove(disc());
    std::filesystem::remove(disc() + ".state");
    start_recorder();
    add_layout();
    confirm_recorder();
    ui().answer_message(0);
    write_operation();
    test_support::write_file(log(), "");
    ui().clear();

    confirm_recorder();
    ui().answer_message(answer);
    if (answer == 0) ui().answer_message(0);  // the success box
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{msg(74), session_question(1), msg(126),
                                                        msg(20)}));
    EXPECT_EQ(boxes[0].help_topic, "MultisessionNotes");
    EXPECT_EQ(received("2A"), answer == 0);
    EXPECT_EQ(boxes.size(), answer == 0 ? 2u : 1u);
  }
}

// force_erase: only a rewritable disc that is not blank is erased, never on an unanswered
// READ DISC INFORMATION, and never in a test write, which says what it would have erased. A
// written CD-R gets a note that it cannot be erased. Each box in turn, by its message line.
TEST_F(BurnDriverTest, ForcedEraseOnlyForAWrittenRewritableDisc) {
  start_recorder();  // the texts of the boxes
  const std::string one_session = session_question(1);
  const struct {
    const char* name;
    const char* kind;
    bool written;
    const char* fail;
    bool test;
    bool erased;
    std::vector<std::string> boxes;
  } cases[] = {
      {"written CD-RW", "cdrw", true, "", false, true, {msg(0)}},
      {"blank CD-RW", "cdrw", false, "", false, false, {msg(0)}},
      {"blank CD-R", "cdr", false, "", false, false, {msg(0)}},
      {"written CD-R", "cdr", true, "", false, false, {msg(120), one_session, msg(0)}},
      {"disc information unanswered", "cdrw", true, ",fail=op:51#2", false, false,
       {one_session, msg(0)}},
      // The disc stands for the erased one: no question about its sessions.
      {"test write, written CD-RW", "cdrw", true, "", true, false, {msg(121), msg(0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(disc());
    std::filesystem::remove(disc() + ".state");
    start_recorder(c.fail, c.kind);
    add_layout();
    if (c.written) {
      confirm_recorder();
      ui().answer_message(0);
      write_operation();
    }
    const std::string state_before = test_support::read_file(disc() + ".state").value_or("");
    test_support::write_file(log(), "");
    ui().clear();
    settings.force_erase = 1;
    settings.test_mode = c.test ? 1 : 0;
    confirm_recorder();
    for (size_t i = 0; i < c.boxes.size(); ++i) ui().answer_message(0);
    write_operation();
    const std::vector<std::string> codes = operations();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], "00");
    EXPECT_EQ(codes[1], "51");
    EXPECT_EQ(received("A1"), c.erased);
    bool erasing_box = false;
    for (const host::MessageBox& box : ui().messages()) {
      erasing_box |= box.lines == std::vector<std::string>{"Ortolan", msg(73)};
    }
    EXPECT_EQ(erasing_box, c.erased);
    std::vector<std::string> shown;
    for (const host::MessageBox& box : answered_boxes()) shown.push_back(box.lines[1]);
    // Written all the same: onto the erased disc, or appended.
    EXPECT_EQ(shown, c.boxes);
    if (c.test) {
      EXPECT_EQ(test_support::read_file(disc() + ".state").value_or(""), state_before);
    }
  }
}

// Failures before and during the write, each with its box and what the disc received.
TEST_F(BurnDriverTest, FailuresShowTheirBoxes) {
  const struct {
    const char* name;
    const char* fail;
    std::vector<std::string> lines;  // of the one box with a button
    const char* topic;
    bool wrote;
  } cases[] = {
      {"no disc", ",fail=nodisc", {}, "WriteErrors", false},
      {"disc information refused", ",fail=op:51#1", {}, "WriteErrors", false},
      {"track information refused", ",fail=op:52#1", {}, "WriteErrors", false},
      {"a WRITE fails", ",fail=write@16", {}, "WriteErrors", true},
      {"a WRITE fails without sense", ",fail=write@40=0/00/00", {}, "WriteErrors", true},
      {"SET CD SPEED refused", ",fail=op:BB#1", {}, "WriteErrors", false},
      {"MODE SELECT refused", ",fail=op:55#1", {}, "WriteErrors", false},
      {"CLOSE TRACK refused", ",fail=op:5B#1", {}, "WriteErrors", true},
      {"CLOSE SESSION refused", ",fail=op:5B#2", {}, "WriteErrors", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(disc());
    std::filesystem::remove(disc() + ".state");
    start_recorder(c.fail);
    add_layout();
    confirm_recorder();
    ui().answer_message(0);
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title(), msg(10));  // the sense warning, with its code line
    EXPECT_EQ(boxes[0].lines.size(), 4u);
    EXPECT_EQ(boxes[0].help_topic, c.topic);
    EXPECT_EQ(received("2A"), c.wrote);
    // Cleaned up after the medium was locked: the medium released again.
    if (received("1E")) {
      EXPECT_EQ(operations().back(), "1E");
    }
    start_recorder();
    EXPECT_NE(disc_status(), 2);  // the disc was never closed
  }
}

// Verify after writing, on a recorder that stores what it is sent and on one that changes a
// block while reporting success: the session is read back after it is closed (READ(10))
// and before the eject; a difference gets its own box, naming the block. A test write, or
// a burn without the check box, reads nothing back.
TEST_F(BurnDriverTest, VerifyAfterWritingReadsTheSessionBackBeforeTheEject) {
  const struct {
    const char* name;
    const char* options;
    int32_t verify, test;
    int line;                // the box's message line
    const char* detail;      // part of its next line; empty: the success box's own
    bool read_back;
  } cases[] = {
      {"sound", "", 1, 0, 0, "", true},
      {"a block stored changed", ",corrupt=16", 1, 0, 135, "blocks 0 to 31", true},
      {"a block that cannot be read", ",fail=op:28#1=3/11/00+op:28#2=3/11/00", 1, 0, 136,
       "block 0 (", true},
      {"a test write", ",corrupt=16", 1, 1, 0, "", false},
      {"no verify", ",corrupt=16", 0, 0, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(disc());
    std::filesystem::remove(disc() + ".state");
    start_recorder(c.options);
    settings.verify_after_write = c.verify;
    settings.test_mode = c.test;
    settings.auto_eject = 1;
    add_layout();
    confirm_recorder();
    ui().answer_message(0);
    write_operation();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_FALSE(boxes.empty());
    const host::MessageBox& box = boxes.back();
    ASSERT_GE(box.lines.size(), 3u);
    EXPECT_EQ(box.lines[1], msg(c.line));
    if (*c.detail) {
      EXPECT_NE(box.lines[2].find(c.detail), std::string::npos) << box.lines[2];
      EXPECT_EQ(box.help_topic, "WriteErrors");
    }
    const bool compared = c.line == 0 && c.read_back;
    EXPECT_EQ(std::find(box.lines.begin(), box.lines.end(), msg(137)) != box.lines.end(), compared);
    EXPECT_EQ(received("28"), c.read_back);
    // The runs' MD5 is taken while the image streams only for a read-back.
    EXPECT_EQ(streamed_ranges().empty(), !c.read_back);
    EXPECT_EQ(operations().back(), "1B");  // ejected last, after the read-back
  }
  settings.verify_after_write = 0;
}

// Memory for the ring, or for the writer's staging buffer, refused: status 4 in its box,
// nothing written, the medium released.
TEST_F(BurnDriverTest, MemoryRefusedForTheRingOrTheWriterShowsItsStatus) {
  // Pages are taken for the disc check's replies, the engine's parameters, the ring and
  // the writer's staging buffer, in that order.
  for (const int granted : {2, 3}) {
    SCOPED_TRACE(granted == 2 ? "ring" : "staging buffer");
    start_recorder();
    add_layout();
    confirm_recorder();
    ui().answer_message(0);
    platform::fault_arm(platform::FAULT_PAGE_ALLOC, granted);
    write_operation();
    platform::fault_clear();
    const std::vector<host::MessageBox> boxes = answered_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{"Ortolan", msg(4), msg(19)}));
    EXPECT_EQ(boxes[0].flags, 1u);
    EXPECT_FALSE(received("2A"));
    EXPECT_EQ(operations().back(), "1E");
  }
}

TEST_F(BurnDriverTest, EscDuringTheWriteShowsTheCancelBox) {
  start_recorder();
  add_layout();
  confirm_dialog([](FarDialogItem* items) {
    items[WRITE_ITEM_TO_FILE].Selected = 0;
    platform::console_inject_event({platform::INPUT_KEY, true, 0x1B, 0, 0});
  });
  ui().answer_message(0);
  write_operation();
  const std::vector<host::MessageBox> boxes = answered_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{"Ortolan", msg(18), msg(19)}));
  EXPECT_EQ(boxes[0].flags, 1u);
  EXPECT_EQ(boxes[0].help_topic, "");
  EXPECT_FALSE(received("2A"));
  EXPECT_EQ(operations().back(), "1E");
}

// A source file that disappears after the layout: the write stops, the session stays open,
// and the box names the failure (no drive's sense to show).
TEST_F(BurnDriverTest, ASourceFileGoneAfterTheLayoutFailsTheWrite) {
  start_recorder("", "cdrw");
  add_layout();
  settings.finalize_cd = 1;
  confirm_recorder();
  ui().answer_message(0);
  write_operation();  // a closed disc: the next write stops at the retry box
  settings.finalize_cd = 0;
  test_support::write_file(log(), "");
  confirm_recorder();
  ui().answer_message([&](const host::MessageBox&) {
    EXPECT_EQ(erase_disc(0, false), 0);
    std::filesystem::remove(local.file("1"));  // photos/a.jpg
    return 0;
  });
  ui().answer_message(0);
  write_operation();
  const host::MessageBox failure = answered_boxes().back();
  EXPECT_EQ(failure.title(), "Ortolan");
  EXPECT_EQ(failure.lines[1], msg(10));
  EXPECT_EQ(failure.help_topic, "WriteErrors");
  const std::vector<std::string> codes = operations();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "5B"), 1);  // the track, not the session
  EXPECT_EQ(disc_status(), 1);
}

}  // namespace
}  // namespace ortolan
