// The write driver on a disc whose last session an interrupted burn left open, served by a
// virtual CD-R from a crafted state: the session closed before the first WRITE (its open
// track too), the new track starting a session of its own, and a note after the write; a
// test write that closes nothing but counts the room the close takes; a close the drive
// refuses, which writes nothing.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/status.h"
#include "recorder/scsi_command.h"
#include "tree/image_tree.h"
#include "write/tests/write_fixture.h"

namespace ortolan {
namespace {

constexpr uint32_t BLOCK = 2048;
constexpr uint32_t CAPACITY = 359849;

class SessionLeftOpenTest : public WriteTest {
 protected:
  // Serves a disc with the tracks `tracks` (lines of the state file) and the closed
  // sessions `closed_sessions`, then starts the plug-in with a layout of one file.
  void serve(const std::string& tracks, int closed_sessions, uint32_t blocks,
             const std::string& options = "", uint32_t capacity = CAPACITY) {
    ASSERT_TRUE(test_support::write_file(disc(), std::string(size_t{blocks} * BLOCK, '\0')));
    ASSERT_TRUE(test_support::write_file(
        disc() + ".state", "ortolan-disc 1\ncapacity " + std::to_string(capacity) +
                               "\nclosed-sessions " + std::to_string(closed_sessions) +
                               "\nclosed no\n" + tracks));
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", "virtual:cdr:" + disc() + ",log=" + log() + options);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    ASSERT_TRUE(test_support::write_file(log(), ""));  // the drive discovery's commands
    settings.write_to_file = 0;
    settings.test_mode = 0;
    settings.auto_eject = 0;
    const std::string source = local.file("new.txt");
    ASSERT_TRUE(test_support::write_file(source, "the next session"));
    ASSERT_EQ(add_file(source.c_str(), "new.txt"), 0);
    confirm_dialog([](FarDialogItem* items) { items[WRITE_ITEM_TO_FILE].Selected = 0; });
  }

  std::string disc() const { return discs.file("disc"); }
  std::string log() const { return discs.file("commands.log"); }
  std::string state() const { return test_support::read_file(disc() + ".state").value_or(""); }

  // The commands the drive received, each its first bytes as the log writes them.
  std::vector<std::string> commands() const {
    std::vector<std::string> list;
    std::istringstream lines(test_support::read_file(log()).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("5C", 0) != 0) list.push_back(line.substr(0, line.find(" data=")));
    }
    return list;
  }
  // Index of the first command starting with `prefix`, or the number of commands.
  size_t first(const std::string& prefix) const {
    const std::vector<std::string> list = commands();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].rfind(prefix, 0) == 0) return i;
    }
    return list.size();
  }

  // The message lines of the boxes with buttons, in order.
  std::vector<std::string> box_messages() {
    std::vector<std::string> messages;
    for (const host::MessageBox& box : ui().messages()) {
      if (box.button_count > 0 && box.lines.size() > 1) messages.push_back(box.lines[1]);
    }
    return messages;
  }
};

const std::string CLOSE_TRACK_1 = "5B 00 01 00 00 01";
const std::string CLOSE_SESSION = "5B 00 02 00 00 00";

// Each session an interrupted burn leaves: the session is closed (an open track first)
// before the first WRITE, and the new track is the first of a session of its own, after
// the lead-out and lead-in of the one closed.
TEST_F(SessionLeftOpenTest, TheSessionIsClosedBeforeTheWrite) {
  const struct {
    const char* what;
    std::string tracks;
    int closed_sessions;
    uint32_t blocks;
    bool open_track;       // the cut-off track is still open
    uint32_t next_start;   // where the new track must start
    std::string new_track; // its line in the state
  } cases[] = {
      {"a closed track in the first session", "track 1 session 1 start 0 length 40 complete yes mode 2\n",
       0, 40, false, 40 + 11400, "track 2 session 2 start 11440"},
      {"an open track in the first session", "track 1 session 1 start 0 length 40 complete no mode 2\n",
       0, 40, true, 40 + 11400, "track 2 session 2 start 11440"},
      {"a closed track after a closed session",
       "track 1 session 1 start 0 length 40 complete yes mode 2\n"
       "track 2 session 2 start 11440 length 30 complete yes mode 2\n",
       1, 11470, false, 11470 + 6900, "track 3 session 3 start 18370"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(c.tracks, c.closed_sessions, c.blocks);
    ui().answer_message(0);
    ui().answer_message(0);
    if (c.closed_sessions > 0) ui().answer_message(0);  // "New session": files came before
    write_operation();
    const std::vector<std::string> seen = box_messages();
    ASSERT_EQ(seen.size(), c.closed_sessions > 0 ? 3u : 2u);
    EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
              (std::vector<std::string>{msg(0), msg(96)}));
    const size_t first_write = first("2A ");
    ASSERT_LT(first_write, commands().size());
    EXPECT_LT(first(CLOSE_SESSION), first_write);
    if (c.open_track) {
      EXPECT_LT(first(CLOSE_TRACK_1), first(CLOSE_SESSION));
    }
    ScsiCommand write = WRITE_10;
    patch_big_endian(write, 2, 4, c.next_start);
    char lba[16];
    std::snprintf(lba, sizeof lba, "%02X %02X %02X %02X", write.cdb[2], write.cdb[3], write.cdb[4],
                  write.cdb[5]);
    EXPECT_EQ(commands()[first_write].substr(6, 11), lba);
    EXPECT_NE(state().find(c.new_track), std::string::npos) << state();
    EXPECT_NE(state().find("closed-sessions " + std::to_string(c.closed_sessions + 2)),
              std::string::npos)
        << state();
  }
}

// A test write leaves the session open and says that a real one would close it; its space
// check counts the room the close takes, so it refuses an image a real write could not fit.
TEST_F(SessionLeftOpenTest, ATestWriteClosesNothingAndCountsTheRoomTheCloseTakes) {
  const std::string tracks = "track 1 session 1 start 0 length 40 complete yes mode 2\n";
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "room after the close" : "room only without the close");
    // Room for the image at the next writable address now, and after the close only with
    // `room`.
    serve(tracks, 0, 40, "", room ? CAPACITY : 40 + 11400 + 10);
    settings.test_mode = 1;
    if (room) {
      ui().answer_message(0);
      ui().answer_message(0);
    } else {
      ui().answer_message(1);  // the space check: no other disc
      ui().answer_message(0);
    }
    const std::string before = state();
    write_operation();
    EXPECT_EQ(first("5B "), commands().size()) << "a close was sent";
    EXPECT_EQ(state(), before);
    if (room) {
      EXPECT_EQ(box_messages(), (std::vector<std::string>{msg(0), msg(97)}));
    } else {
      EXPECT_EQ(first("2A "), commands().size());
      EXPECT_EQ(box_messages(), (std::vector<std::string>{msg(76), msg(97)}));
    }
  }
}

// The drive refuses to close the session: its sense is shown, nothing is written, the disc
// stays as it was.
TEST_F(SessionLeftOpenTest, ACloseTheDriveRefusesWritesNothing) {
  serve("track 1 session 1 start 0 length 40 complete yes mode 2\n", 0, 40, ",fail=op:5B#1");
  ui().answer_message(0);
  const std::string before = state();
  write_operation();
  ASSERT_EQ(box_messages().size(), 1u);
  const host::MessageBox& refused = ui().messages().back();
  EXPECT_EQ(refused.title(), msg(10));
  EXPECT_EQ(refused.help_topic, "WriteErrors");
  EXPECT_EQ(first("2A "), commands().size());
  EXPECT_EQ(commands().back().substr(0, 2), "1E");  // the medium released again
  EXPECT_EQ(state(), before);
}

}  // namespace
}  // namespace ortolan
