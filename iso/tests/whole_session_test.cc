// Which session a new layout continues on a disc that an interrupted burn left behind,
// served by a virtual CD-R from crafted sessions: the last one that holds a whole volume,
// with a note naming it (or saying that none does, and the layout starts empty) when it is
// not the disc's last session; a session left open or cut off is passed over, a whole one
// is not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iso/whole_session.h"
#include "settings/settings.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"
#include "ui/new_layout_dialog.h"

namespace ortolan {
namespace {

constexpr uint32_t BLOCK = 2048;

// A track of the crafted disc: where it starts, how many blocks were recorded, and the
// volume its image holds (none for a track cut off before its descriptors).
struct CraftedTrack {
  uint32_t session;
  uint32_t start;
  uint32_t length;
  bool complete;
  const char* file;        // the one file of its volume's root; null: no volume recorded
  uint32_t volume_blocks;  // the blocks its volume claims from `start`
};

void put_le32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A directory record of `id` for `length` bytes at `extent` with `flags`.
std::string record(uint32_t extent, uint32_t length, uint8_t flags, const std::string& id) {
  std::string r(33, '\0');
  r[0] = static_cast<char>(33 + id.size() + (id.size() % 2 == 0 ? 1 : 0));
  put_le32(r, 2, extent);
  put_le32(r, 10, length);
  r[25] = static_cast<char>(flags);
  r[28] = 1;
  r[32] = static_cast<char>(id.size());
  r += id;
  if (id.size() % 2 == 0) r += '\0';
  return r;
}

// The disc's blocks: each track's volume (primary descriptor at start + 16 claiming
// volume_blocks from block 0 of the disc, terminator, root at start + 18 with one file),
// cut to what the track recorded.
std::string disc_bytes(const std::vector<CraftedTrack>& tracks) {
  std::string bytes;
  for (const CraftedTrack& track : tracks) {
    std::string image(size_t{track.length > 19 ? track.length : 19} * BLOCK, '\0');
    if (track.file != nullptr) {
      std::string pvd(BLOCK, '\0');
      pvd[0] = 1;
      pvd.replace(1, 5, "CD001");
      pvd[6] = 1;
      put_le32(pvd, 80, track.start + track.volume_blocks);
      pvd.replace(156, 34, record(track.start + 18, BLOCK, 0x02, std::string(1, '\0')));
      image.replace(16 * BLOCK, BLOCK, pvd);
      std::string end(BLOCK, '\0');
      end[0] = static_cast<char>(255);
      end.replace(1, 5, "CD001");
      image.replace(17 * BLOCK, BLOCK, end);
      const std::string root = record(track.start + 18, BLOCK, 0x02, std::string(1, '\0')) +
                               record(track.start + 18, BLOCK, 0x02, std::string(1, '\1')) +
                               record(track.start + 16, 1, 0x00, track.file);
      image.replace(18 * BLOCK, root.size(), root);
    }
    image.resize(size_t{track.length} * BLOCK);
    bytes.resize(size_t{track.start} * BLOCK, '\0');
    bytes += image;
  }
  return bytes;
}

class WholeSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    session.reset();
    drives_env.reset();
  }

  void serve(const std::vector<CraftedTrack>& tracks, uint32_t closed_sessions) {
    std::string state = "ortolan-disc 1\ncapacity 359849\nclosed-sessions " +
                        std::to_string(closed_sessions) + "\nclosed no\n";
    int number = 0;
    for (const CraftedTrack& track : tracks) {
      state += "track " + std::to_string(++number) + " session " + std::to_string(track.session) +
               " start " + std::to_string(track.start) + " length " + std::to_string(track.length) +
               " complete " + (track.complete ? "yes" : "no") + " mode 1\n";
    }
    ASSERT_TRUE(test_support::write_file(dir.file("disc"), disc_bytes(tracks)));
    ASSERT_TRUE(test_support::write_file(dir.file("disc.state"), state));
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", "virtual:cdr:" + dir.file("disc"));
    session.emplace();
    session->attach(test_support::in_process_entry_points());
  }

  std::vector<std::string> root_files() const {
    std::vector<std::string> names;
    for (const ImageNode* child = image_tree.root->first_child; child; child = child->next_sibling) {
      names.emplace_back(child->name());
    }
    return names;
  }

  test_support::TempDir dir;
  std::optional<test_support::ScopedEnv> drives_env;
  std::optional<test_support::PluginSession> session;
};

// Sessions start after the first session's gap (11400) and a later one's (6900).
constexpr uint32_t S2 = 40 + 11400;
constexpr uint32_t S3 = S2 + 40 + 6900;

TEST_F(WholeSessionTest, TheLastSessionHoldingAWholeVolumeIsContinued) {
  const struct {
    const char* what;
    std::vector<CraftedTrack> tracks;
    uint32_t closed_sessions;
    std::vector<std::string> files;  // the layout's root after the import
    int note;                        // the note's message, 0 for none
    std::string continued;           // the note's last line
  } cases[] = {
      {"two whole sessions: the last",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 40, true, "TWO", 40}}, 2, {"TWO"}, 0, ""},
      {"a closed track in a session left open",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 30, true, "CUT", 400}}, 1, {"ONE"}, 99,
       "session 1, from block 0"},
      {"an open track in a session left open",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 30, false, "CUT", 400}}, 1, {"ONE"}, 99,
       "session 1, from block 0"},
      {"a closed session whose volume claims blocks it does not hold",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 40, true, "CUT", 400}}, 2, {"ONE"}, 22,
       "session 1, from block 0"},
      {"a closed session cut off before its descriptors",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 16, true, nullptr, 0}}, 2, {"ONE"}, 22,
       "session 1, from block 0"},
      {"two cut-off sessions after a whole one",
       {{1, 0, 40, true, "ONE", 40}, {2, S2, 40, true, "CUT", 400}, {3, S3, 16, true, nullptr, 0}},
       3, {"ONE"}, 22, "session 1, from block 0"},
      {"a whole session after a cut-off one",
       {{1, 0, 16, true, nullptr, 0}, {2, 11416, 40, true, "TWO", 40}}, 2, {"TWO"}, 0, ""},
      {"only a session left open", {{1, 0, 30, true, "CUT", 400}}, 0, {}, 99,
       "none: the layout starts empty"},
      {"only a cut-off session", {{1, 0, 30, true, "CUT", 400}}, 1, {}, 22,
       "none: the layout starts empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(c.tracks, c.closed_sessions);
    settings.new_image_drive_n = 0;
    settings.continue_session = 1;
    session->ui.answer_dialog(RECORDER_CHOICE_CONFIRM);
    if (c.note != 0) session->ui.answer_message(0);
    start_new_layout();
    EXPECT_EQ(root_files(), c.files);
    std::vector<host::MessageBox> boxes;
    for (const host::MessageBox& box : session->ui.messages()) {
      if (box.button_count > 0) boxes.push_back(box);
    }
    if (c.note == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].lines,
                (std::vector<std::string>{"Ortolan", session->msg(c.note), c.continued, session->msg(19)}));
      EXPECT_EQ(boxes[0].flags & 1u, 0u) << "a note, not a warning";
    }
  }
}

}  // namespace
}  // namespace ortolan
