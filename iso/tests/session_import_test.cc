// Reading a disc's last session into the tree, from small discs crafted sector by sector in
// a virtual CD recorder: names as the disc records them, and damaged or hostile records
// each left out while the rest of the disc comes in. Also the new-layout dialog: its
// choices, the warnings of a failed import, and that an import with no recorder found or
// none chosen addresses no device.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "base/status.h"
#include "iso/session_import.h"
#include "recorder/drive_sectors.h"
#include "settings/settings.h"
#include "tests/support/crafted_disc.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"
#include "ui/new_layout_dialog.h"

namespace ortolan {
namespace {

constexpr uint32_t BLOCK = 2048;
using test_support::CraftedDisc;

class SessionImportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    session.reset();
    drives_env.reset();
  }

  // Serves `disc` as one closed session in a virtual CD-R and starts the plug-in on it.
  void serve(const CraftedDisc& disc) {
    ASSERT_TRUE(test_support::write_file(dir.file("disc"), disc.bytes()));
    ASSERT_TRUE(test_support::write_file(dir.file("disc.state"), disc.state()));
    start("virtual:cdr:" + dir.file("disc"));
  }
  void start(const std::string& drives) {
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", drives);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    sent = 0;
    forward = plugin_state.aspi_send_command;
    plugin_state.aspi_send_command = &counting_send;
  }

  // Every entry of the tree, depth first: folders with a trailing '/', files from the disc
  // with "*".
  static std::vector<std::string> listing(const ImageNode* folder = image_tree.root, const std::string& path = "") {
    std::vector<std::string> entries;
    for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      const std::string name = path + std::string(child->name());
      if (child->is_directory()) {
        entries.push_back(name + "/");
        for (const std::string& below : listing(child, name + "/")) entries.push_back(below);
      } else {
        entries.push_back(name + (child->on_disc ? "*" : ""));
      }
    }
    return entries;
  }

  // What the last import named as left out: each line's path, up to its ": ".
  static std::vector<std::string> left_out() {
    std::vector<std::string> paths;
    for (const std::string& line : disc_import.left_out) paths.push_back(line.substr(0, line.find(": ")));
    return paths;
  }

  host::ScriptedFrontEnd& ui() { return session->ui; }

  test_support::TempDir dir;
  std::optional<test_support::ScopedEnv> drives_env;
  std::optional<test_support::PluginSession> session;
  static inline int sent = 0;
  static inline SendAspiCommandFn forward = nullptr;

 private:
  static uint32_t counting_send(void* request) {
    ++sent;
    return forward(request);
  }
};

// A disc this program could have written: names, versions, sizes, dates and extents come
// back as recorded; a Joliet hierarchy wins over the primary one.
TEST_F(SessionImportTest, NamesAndFieldsComeBackAsRecorded) {
  for (const bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660 only");
    CraftedDisc disc;
    disc.standard(joliet);
    const uint32_t root_area = joliet ? 21 : 20;
    auto id = [&](const std::string& name) { return joliet ? CraftedDisc::ucs2(name) : name; };
    disc.append(root_area, CraftedDisc::file(id("README.TXT;1"), 30, 5000) +
                               CraftedDisc::file(id("a;b.txt"), 33, 1) +
                               CraftedDisc::file(id("EMPTY"), 34, 0) +
                               CraftedDisc::file(id(";1"), 30, 1) +
                               CraftedDisc::dir(id("SUB"), 22));
    disc.folder(22, root_area);
    disc.append(22, CraftedDisc::file(id("IN.TXT;1"), 35, 2048));
    // The primary hierarchy holds another name: it counts only without Joliet.
    if (joliet) disc.append(20, CraftedDisc::file("PRIMARY.TXT", 30, 1));
    serve(disc);
    ASSERT_EQ(import_session(0), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"EMPTY*", "README.TXT*", "SUB/", "SUB/IN.TXT*", "a*"}));
    EXPECT_EQ(left_out(), std::vector<std::string>{"/;1"});  // refused by the tree, and named
    const ImageNode* readme = find_child(image_tree.root, "README.TXT");
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->iso_extent, 30u);
    EXPECT_EQ(readme->joliet_extent, 30u);
    EXPECT_EQ(readme->size, 5000u);
    EXPECT_EQ(readme->iso_data_length, 5000u);
    EXPECT_EQ(readme->iso_sectors, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readme->recorded_date), 7),
              std::string("\x78\x05\x06\x07\x08\x09\x00", 7));
    const ImageNode* empty = find_child(image_tree.root, "EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->iso_sectors, 0u);
    EXPECT_EQ(empty->iso_extent, 34u);
    EXPECT_EQ(find_child(image_tree.root, "SUB")->on_disc, 0);
  }
}

// Hostile and damaged discs: each bad record is left out, the rest of the disc comes in.
struct HostileCase {
  const char* what;
  bool joliet;
  std::function<void(CraftedDisc&, uint32_t root_area)> craft;
  int32_t status;
  std::vector<std::string> entries;
  std::vector<std::string> named;  // the entries left out, as disc_import.left_out names them
};

std::string id_of(bool joliet, const std::string& name) { return joliet ? CraftedDisc::ucs2(name) : name; }

const HostileCase HOSTILE_CASES[] = {
    {"a record crossing its sector's end ends that sector; the next sector is read", false,
     [](CraftedDisc& d, uint32_t r) {
       d.put(16, 156 + 10, std::string("\x00\x10\x00\x00\x00\x00\x10\x00", 8));  // root: 2 sectors
       const uint32_t end = d.append(r, CraftedDisc::file("GOOD"));
       d.put(r, end, CraftedDisc::filler(2040 - end));
       d.put(r, 2040, CraftedDisc::file("CROSSING.TXT"));
       d.append(r + 1, CraftedDisc::file("NEXT"));
     },
     0, {"GOOD*", "NEXT*"}, {"/(the record at byte 2040 of block 20)"}},
    {"a record shorter than its fixed fields ends the sector", false,
     [](CraftedDisc& d, uint32_t r) {
       d.put(16, 156 + 10, std::string("\x00\x10\x00\x00\x00\x00\x10\x00", 8));
       const uint32_t end = d.append(r, CraftedDisc::file("A"));
       d.put(r, end, std::string("\x14", 1) + std::string(19, 'x') + CraftedDisc::file("HIDDEN"));
       d.append(r + 1, CraftedDisc::file("B"));
     },
     0, {"A*", "B*"}, {"/(the record at byte 102 of block 20)"}},
    {"an identifier longer than its record is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       std::string bad = CraftedDisc::file("LONGIDENTIFIER");
       bad[32] = 100;
       d.append(r, bad + CraftedDisc::file("C"));
     },
     0, {"C*"}, {"/(the record at byte 68 of block 20)"}},
    {"a folder leading back to itself or an ancestor is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("SELF", r) + CraftedDisc::dir("SUB", 22));
       d.folder(22, r);
       d.append(22, CraftedDisc::dir("UP", r) + CraftedDisc::dir("LOOP", 22) + CraftedDisc::file("IN"));
     },
     0, {"SUB/", "SUB/IN*"}, {"/SELF/", "/SUB/UP/", "/SUB/LOOP/"}},
    {"two records for one folder area: the second is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("ONE", 22) + CraftedDisc::dir("TWO", 22));
       d.folder(22, r);
       d.append(22, CraftedDisc::file("F"));
     },
     0, {"ONE/", "ONE/F*"}, {"/TWO/"}},
    {"a second record of the same name for an empty folder's area leaves the folder", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("E", 23) + CraftedDisc::dir("E", 23));
       d.folder(23, r);
     },
     0, {"E/"}, {"/E/"}},
    {"extents and lengths beyond the session are left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file("FAR", 100000) + CraftedDisc::file("LONG", 35, 10 * BLOCK) +
                       CraftedDisc::dir("FARDIR", 5000) + CraftedDisc::dir("HUGE", 22, 0xFFFFFFFFu) +
                       CraftedDisc::file("WRAP", 0xFFFFFFF0u, 0xFFFFFFFFu) + CraftedDisc::file("OK"));
     },
     0, {"OK*"}, {"/FAR", "/LONG", "/FARDIR", "/HUGE", "/WRAP"}},
    {"names holding '/', '\\', NUL, or reading . or .. are left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file("A/B") + CraftedDisc::file("A\\B") +
                       CraftedDisc::file(std::string("A\0B", 3)) + CraftedDisc::file(".") +
                       CraftedDisc::file("..") + CraftedDisc::file("..;1") + CraftedDisc::file("FINE"));
     },
     0, {"FINE*"}, {"/A/B", "/A\\B", "/A", "/.", "/..", "/..;1"}},
    {"Joliet names holding '/', '\\', NUL, or reading . or .. are left out", true,
     [](CraftedDisc& d, uint32_t r) {
       for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3),
                                       std::string("."), std::string(".."), std::string("fine")}) {
         d.append(r, CraftedDisc::file(id_of(true, name)));
       }
     },
     0, {"fine*"}, {"/a/b", "/a\\b", "/a", "/.", "/.."}},
    {"a Joliet identifier of an odd length is left out", true,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file(CraftedDisc::ucs2("odd") + "x") + CraftedDisc::file(id_of(true, "even")));
     },
     0, {"even*"}, {"/odd"}},
    {"a descriptor set with no primary or Joliet descriptor names no volume", false,
     [](CraftedDisc& d, uint32_t) {
       d.descriptor(16, 3, 20, BLOCK);
       d.descriptor(17, 255, 0, 0);
     },
     STATUS_NO_ISO_VOLUME, {}, {}},
    {"a descriptor set with no terminator names no volume", false,
     [](CraftedDisc& d, uint32_t) {
       for (uint32_t block = 16; block < 40; ++block) d.descriptor(block, 1, 20, BLOCK);
     },
     STATUS_NO_ISO_VOLUME, {}, {}},
    {"no descriptor at block 16", false,
     [](CraftedDisc& d, uint32_t) { d.put(16, 1, "CD002"); },
     STATUS_NO_ISO_VOLUME, {}, {}},
    {"a root beyond the session cannot be read: the import fails", false,
     [](CraftedDisc& d, uint32_t) { d.descriptor(16, 1, 39, 4 * BLOCK); },
     STATUS_READ_FAILED, {}, {}},
    {"Joliet names beyond 64 characters are kept; one longer than the panel's field is named", true,
     [](CraftedDisc& d, uint32_t r) {
       std::string wide;  // 100 characters of three bytes each in UTF-8
       for (int i = 0; i < 100; ++i) wide += std::string("\x4E\x2D", 2);
       d.append(r, CraftedDisc::file(id_of(true, std::string(65, 'L'))) +
                       CraftedDisc::file(id_of(true, std::string(103, 'M'))) +
                       CraftedDisc::file(id_of(true, std::string(110, 'N'))) + CraftedDisc::file(wide));
     },
     0, {std::string(65, 'L') + "*", std::string(103, 'M') + "*", std::string(110, 'N') + "*"},
     {[] {
       std::string path = "/";
       for (int i = 0; i < 100; ++i) path += "\u4E2D";
       return path;
     }()}},
    {"a folder whose size is too small is read whole: rounded up, and as its \".\" says", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("SMALL", 22, 100) + CraftedDisc::dir("SHORT", 23, BLOCK));
       d.folder(22, r);
       d.append(22, CraftedDisc::file("IN"));
       d.put(23, 0, CraftedDisc::record(23, 2 * BLOCK, 0x02, std::string(1, '\0')) +
                        CraftedDisc::record(r, BLOCK, 0x02, std::string(1, '\1')));
       d.append(23, CraftedDisc::file("FIRST"));
       d.append(24, CraftedDisc::file("SECOND"));
     },
     0, {"SHORT/", "SHORT/FIRST*", "SHORT/SECOND*", "SMALL/", "SMALL/IN*"}, {}},
    {"a file in several extents whose last part is missing is named", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::record(30, BLOCK, 0x80, "PART") + CraftedDisc::file("OTHER") +
                       CraftedDisc::record(31, BLOCK, 0x80, "END"));
     },
     0, {"OTHER*"}, {"/PART", "/END"}},
};

TEST_F(SessionImportTest, HostileRecordsAreLeftOutAndTheRestImported) {
  for (const HostileCase& c : HOSTILE_CASES) {
    SCOPED_TRACE(c.what);
    CraftedDisc disc;
    disc.standard(c.joliet);
    c.craft(disc, c.joliet ? 21 : 20);
    serve(disc);
    EXPECT_EQ(import_session(0), c.status);
    EXPECT_EQ(last_status, c.status);
    EXPECT_EQ(listing(), c.entries);
    EXPECT_EQ(left_out(), c.named);
    EXPECT_EQ(disc_import.left_out_count, c.named.size());
  }
}

// A file recorded in several extents (flag 0x80 on every record but the last) comes in
// as one entry of its whole size, and the next session writes the same chain of records
// in both hierarchies.
TEST_F(SessionImportTest, AFileInSeveralExtentsKeepsItsChain) {
  for (const bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660 only");
    CraftedDisc disc;
    disc.standard(joliet);
    disc.append(joliet ? 21 : 20, CraftedDisc::record(30, 2 * BLOCK, 0x80, id_of(joliet, "BIG")) +
                                      CraftedDisc::record(32, BLOCK, 0x80, id_of(joliet, "BIG")) +
                                      CraftedDisc::record(36, 5, 0x00, id_of(joliet, "BIG")));
    serve(disc);
    ASSERT_EQ(import_session(0), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{"BIG*"});
    EXPECT_EQ(left_out(), std::vector<std::string>{});
    const ImageNode* big = find_child(image_tree.root, "BIG");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->size, 3u * BLOCK + 5);
    ASSERT_NE(big->extent_chain, nullptr);
    ASSERT_EQ(big->extent_chain->count, 3u);
    EXPECT_EQ(big->extent_chain->parts[1].extent, 32u);
    EXPECT_EQ(big->extent_chain->parts[2].length, 5u);
  }
}

// A chain of folders, each in its own area, deeper than a path can be: the levels beyond
// the limit are left out.
TEST_F(SessionImportTest, FoldersDeeperThanTheLimitAreLeftOut) {
  const uint32_t chain = IMPORT_DEPTH_MAX + 10;
  CraftedDisc disc(22 + chain + 1);
  disc.standard(false);
  disc.append(20, CraftedDisc::dir("D", 22));
  for (uint32_t i = 0; i < chain; ++i) {
    disc.folder(22 + i, i == 0 ? 20 : 21 + i);
    disc.append(22 + i, CraftedDisc::dir("D", 23 + i) + CraftedDisc::file("F"));
  }
  serve(disc);
  ASSERT_EQ(import_session(0), 0);
  int levels = 1;  // the root
  for (const ImageNode* folder = find_child(image_tree.root, "D"); folder; folder = find_child(folder, "D")) ++levels;
  EXPECT_EQ(levels, IMPORT_DEPTH_MAX);
}

// Rock Ridge entries of a crafted disc: the root's "." record opens with SP, each entry's
// record carries its system-use bytes, and CE entries send the reader to continuation
// areas, which may lead on, loop, or point where the session has nothing to give.
std::string rock_record(uint32_t extent, uint32_t length, uint8_t flags, const std::string& id,
                        const std::string& system_use) {
  std::string r = CraftedDisc::record(extent, length, flags, id) + system_use;
  r[0] = static_cast<char>(r.size());
  return r;
}
std::string both_endian(uint32_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = bytes[7 - i] = static_cast<char>(value >> (8 * i));
  return bytes;
}
std::string rock_nm(const std::string& name, uint8_t flags = 0) {
  return std::string{'N', 'M', static_cast<char>(5 + name.size()), 1, static_cast<char>(flags)} + name;
}
std::string rock_ce(uint32_t block, uint32_t offset, uint32_t length) {
  return std::string{'C', 'E', 28, 1} + both_endian(block) + both_endian(offset) + both_endian(length);
}
std::string rock_sl(const std::string& component) {
  return std::string{'S', 'L', static_cast<char>(5 + 2 + component.size()), 1, 0, 0,
                     static_cast<char>(component.size())} + component;
}

struct ContinuationCase {
  const char* what;
  // Writes the entries of FILE.TXT's record into *system_use and the continuation areas
  // into the disc, whose session starts at block `start`.
  std::function<void(CraftedDisc&, uint32_t start, std::string* system_use)> craft;
  std::vector<std::string> entries;
  std::string left_out;  // the line import_left_out holds, or empty
  const char* link_target = nullptr;  // of the first entry, when it is a link
};

const ContinuationCase CONTINUATION_CASES[] = {
    {"a name and a link go on in a continuation area, piece by piece",
     [](CraftedDisc& d, uint32_t start, std::string* su) {
       *su = rock_nm("a rather ", 1) + rock_ce(start + 10, 100, 40);
       d.put(start + 10, 100, rock_nm("long name") + rock_sl("target"));
     },
     {"a rather long name", "kept.txt*"}, "", "target"},
    {"a continuation area that leads back to itself ends after a bounded number",
     [](CraftedDisc& d, uint32_t start, std::string* su) {
       *su = rock_nm("looped") + rock_ce(start + 10, 0, 28);
       d.put(start + 10, 0, rock_ce(start + 10, 0, 28));
     },
     {"kept.txt*"}, "/looped: its Rock Ridge entries lead on through more than 16 continuation areas"},
    {"two continuation areas that lead to each other end too",
     [](CraftedDisc& d, uint32_t start, std::string* su) {
       *su = rock_nm("pair") + rock_ce(start + 10, 0, 28);
       d.put(start + 10, 0, rock_ce(start + 11, 500, 34));
       d.put(start + 11, 500, rock_nm("x") + rock_ce(start + 10, 0, 28));
     },
     {"kept.txt*"}, "/pairxxxxxxxx: its Rock Ridge entries lead on through more than 16 continuation areas"},
    {"a continuation beyond the disc's end is not read",
     [](CraftedDisc&, uint32_t, std::string* su) { *su = rock_nm("far") + rock_ce(100000, 0, 28); },
     {"kept.txt*"}, "/far: a continuation of its Rock Ridge entries lies outside the session or its block"},
    {"a continuation before the session's first block (in the first session) is not read",
     [](CraftedDisc& d, uint32_t, std::string* su) {
       *su = rock_nm("early") + rock_ce(10, 0, 10);
       d.put(10, 0, rock_nm("other"));
     },
     {"kept.txt*"}, "/early: a continuation of its Rock Ridge entries lies outside the session or its block"},
    {"a continuation running past its block's end is not read",
     [](CraftedDisc&, uint32_t start, std::string* su) { *su = rock_nm("across") + rock_ce(start + 10, 2000, 100); },
     {"kept.txt*"}, "/across: a continuation of its Rock Ridge entries lies outside the session or its block"},
    {"an offset beyond the block is not read",
     [](CraftedDisc&, uint32_t start, std::string* su) { *su = rock_nm("offset") + rock_ce(start + 10, 4096, 0); },
     {"kept.txt*"}, "/offset: a continuation of its Rock Ridge entries lies outside the session or its block"},
    {"an entry of the continuation area longer than the area",
     [](CraftedDisc& d, uint32_t start, std::string* su) {
       *su = rock_nm("short") + rock_ce(start + 10, 0, 10);
       d.put(start + 10, 0, rock_nm("1234567890"));  // 15 bytes, of which 10 are the area's
     },
     {"kept.txt*"}, "/short: its Rock Ridge entries do not add up"},
};

// Continuation areas are read where they are, and only there: no disc can make the import
// follow them for ever or read outside its last session. The session is the disc's second,
// after the first's 20 blocks and the gap between them, so that a block before it holds
// entries that must not be taken.
TEST_F(SessionImportTest, RockRidgeContinuationAreasStayWithinTheSession) {
  constexpr uint32_t first = 20 + 11400;
  for (const ContinuationCase& c : CONTINUATION_CASES) {
    SCOPED_TRACE(c.what);
    CraftedDisc disc(first + 40);
    disc.descriptor(first + 16, 1, first + 20, BLOCK);
    disc.descriptor(first + 17, 255, 0, 0);
    const std::string sp("SP\x07\x01\xBE\xEF\x00", 7);
    disc.put(first + 20, 0, rock_record(first + 20, BLOCK, 0x02, std::string(1, '\0'), sp) +
                                CraftedDisc::record(first + 20, BLOCK, 0x02, std::string(1, '\1')));
    std::string system_use;
    c.craft(disc, first, &system_use);
    disc.append(first + 20, rock_record(first + 30, 10, 0x00, "FILE.TXT;1", system_use) +
                                rock_record(first + 31, 10, 0x00, "KEPT.TXT;1", rock_nm("kept.txt")));
    ASSERT_TRUE(test_support::write_file(dir.file("disc"), disc.bytes()));
    ASSERT_TRUE(test_support::write_file(
        dir.file("disc.state"),
        "ortolan-disc 1\ncapacity 359849\nclosed-sessions 2\nclosed no\n"
        "track 1 session 1 start 0 length 20 complete yes mode 1\n"
        "track 2 session 2 start " + std::to_string(first) + " length 40 complete yes mode 1\n"));
    start("virtual:cdr:" + dir.file("disc"));
    ASSERT_EQ(import_session(0), 0);
    EXPECT_EQ(listing(), c.entries);
    EXPECT_EQ(disc_import.left_out, c.left_out.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{c.left_out});
    // The session's descriptors and root, and at most 16 continuation areas.
    EXPECT_LE(sent, 40);
    if (c.link_target != nullptr) {
      const ImageNode* link = find_child(image_tree.root, c.entries.front());
      ASSERT_NE(link, nullptr);
      ASSERT_TRUE(link->is_link());
      EXPECT_EQ(link->link(), c.link_target);
    }
  }
}

// Confirmed with "continue" ticked: the disc comes in and both panels show the new root;
// cancelled: the layout and the settings stay; unticked: an empty layout, nothing sent.
TEST_F(SessionImportTest, TheDialogReplacesTheLayoutAsChosen) {
  CraftedDisc disc;
  disc.standard(false);
  disc.append(20, CraftedDisc::file("ON.DISC"));
  serve(disc);
  ASSERT_EQ(make_dir_path("old layout"), 0);
  settings.new_image_drive_n = 0;
  settings.continue_session = 1;

  ui().answer_dialog(RECORDER_CHOICE_CANCEL);
  start_new_layout();
  ASSERT_EQ(ui().dialogs().size(), 1u);
  const host::DialogSnapshot& shown = ui().dialogs()[0];
  EXPECT_EQ(shown.help_topic, "NewDlg");
  EXPECT_EQ(shown.items[RECORDER_CHOICE_FIRST_RECORDER].Type, ITEM_RADIO_BUTTON);
  EXPECT_EQ(shown.items[RECORDER_CHOICE_FIRST_RECORDER].Selected, 1);
  EXPECT_EQ(shown.items[RECORDER_CHOICE_FIRST_RECORDER + 1].Type, ITEM_TEXT);
  EXPECT_EQ(shown.items[NEW_LAYOUT_ITEM_CONTINUE].Selected, 1);
  EXPECT_EQ(listing(), (std::vector<std::string>{"old layout/"}));
  EXPECT_EQ(sent, 0);

  ui().answer_dialog(RECORDER_CHOICE_CONFIRM);
  start_new_layout();
  EXPECT_EQ(listing(), (std::vector<std::string>{"ON.DISC*"}));
  EXPECT_EQ(plugin_state.instance_dirs[0], image_tree.root);
  EXPECT_EQ(plugin_state.instance_dirs[1], image_tree.root);
  EXPECT_EQ(image_tree.current_dir, image_tree.root);

  const int before = sent;
  ui().answer_dialog([](FarDialogItem* items, int) {
    items[NEW_LAYOUT_ITEM_CONTINUE].Selected = 0;
    return static_cast<int>(RECORDER_CHOICE_CONFIRM);
  });
  start_new_layout();
  EXPECT_EQ(listing(), std::vector<std::string>{});
  EXPECT_EQ(sent, before);
  EXPECT_EQ(settings.continue_session, 0);
}

// A failed import shows its warning and keeps the layout it would have replaced, whole:
// also when part of the disc came in before the failure, and when the disc was taken out.
TEST_F(SessionImportTest, AFailedImportKeepsTheLayoutItWouldHaveReplaced) {
  struct Case {
    const char* what;
    const char* drive_options;
    bool iso_volume;
    int32_t status;
    const char* help_topic;
  };
  const Case cases[] = {
      {"no ISO 9660 volume", "", false, STATUS_NO_ISO_VOLUME, "NewDlg"},
      // The fourth READ(10): descriptors 16 and 17, the root, then the folder SUB.
      {"a folder's sector cannot be read", ",fail=op:28#4", true, STATUS_READ_FAILED, ""},
      {"the disc was taken out", ",fail=nodisc", true, STATUS_TOC_UNREADABLE, "NewDlg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CraftedDisc disc;
    disc.standard(false);
    disc.append(20, CraftedDisc::file("A.TXT") + CraftedDisc::dir("SUB", 22));
    disc.folder(22, 20);
    if (!c.iso_volume) disc.put(16, 1, "XXXXX");
    ASSERT_TRUE(test_support::write_file(dir.file("disc"), disc.bytes()));
    ASSERT_TRUE(test_support::write_file(
        dir.file("disc.state"),
        "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\ntrack 1 session 1 "
        "start 0 length " + std::to_string(disc.blocks()) + " complete yes mode 1\n"));
    start("virtual:cdr:" + dir.file("disc") + c.drive_options);
    ASSERT_EQ(make_dir_path("kept/inner"), 0);
    ASSERT_EQ(change_dir("kept"), 0);
    plugin_state.instance_dirs[0] = image_tree.current_dir;
    ImageNode* const kept_root = image_tree.root;

    ui().answer_message(0);
    ui().answer_dialog(RECORDER_CHOICE_CONFIRM);
    start_new_layout();
    ASSERT_FALSE(ui().messages().empty());
    const host::MessageBox& box = ui().messages().back();
    EXPECT_EQ(box.lines.at(1), session->msg(c.status));
    EXPECT_EQ(box.help_topic, c.help_topic);
    EXPECT_EQ(image_tree.root, kept_root);
    EXPECT_EQ(listing(), (std::vector<std::string>{"kept/", "kept/inner/"}));
    EXPECT_EQ(plugin_state.instance_dirs[0], find_child(image_tree.root, "kept"));
  }
}

// No recorder found, or none chosen: the import is refused before any command is sent.
TEST_F(SessionImportTest, NoRecorderMeansNoDeviceIsAddressed) {
  start("");
  ASSERT_EQ(drive_table.drive_count, 0);
  EXPECT_EQ(import_session(0), STATUS_NO_NAME);
  ui().answer_message(0);
  ui().answer_dialog(RECORDER_CHOICE_CONFIRM);
  start_new_layout();
  EXPECT_EQ(ui().messages().back().lines.at(1), session->msg(STATUS_NO_ASPI));
  EXPECT_EQ(sent, 0);

  CraftedDisc disc;
  disc.standard(false);
  serve(disc);
  ui().answer_message(0);
  ui().answer_dialog([](FarDialogItem* items, int) {
    items[RECORDER_CHOICE_FIRST_RECORDER].Selected = 0;
    return static_cast<int>(RECORDER_CHOICE_CONFIRM);
  });
  start_new_layout();
  EXPECT_EQ(ui().messages().back().lines.at(1), session->msg(STATUS_NO_NAME));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(settings.new_image_drive_n, 1);  // no row: the count of recorders
  EXPECT_EQ(import_session(-1), STATUS_NO_NAME);
  EXPECT_EQ(import_session(1), STATUS_NO_NAME);
  EXPECT_EQ(sent, 0);
}

}  // namespace
}  // namespace ortolan
