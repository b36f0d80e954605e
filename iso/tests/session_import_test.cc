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

#include "iso/new_layout.h"
#include "iso/session_import.h"
#include "recorder/drive_table.h"
#include "settings/settings.h"
#include "shell/plugin_state.h"
#include "shell/status.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "tests/support/temp_dir.h"
#include "tree/image_tree.h"

namespace ortolan {
namespace {

constexpr uint32_t BLOCK = 2048;

// A disc of a few sectors, built record by record.
class CraftedDisc {
 public:
  explicit CraftedDisc(uint32_t blocks = 40) : bytes_(blocks * BLOCK, '\0') {}

  uint32_t blocks() const { return static_cast<uint32_t>(bytes_.size() / BLOCK); }
  const std::string& bytes() const { return bytes_; }

  void put(uint32_t block, uint32_t offset, const std::string& data) {
    bytes_.replace(block * BLOCK + offset, data.size(), data);
  }
  // A volume descriptor of `type` whose root is `length` bytes at `extent`.
  void descriptor(uint32_t block, uint8_t type, uint32_t extent, uint32_t length) {
    std::string sector(BLOCK, '\0');
    sector[0] = static_cast<char>(type);
    sector.replace(1, 5, "CD001");
    sector[6] = 1;
    if (type != 255) sector.replace(156, 34, record(extent, length, 0x02, std::string(1, '\0')));
    put(block, 0, sector);
  }
  // Primary descriptor at 16 (root at 20), with `joliet` a Joliet one at 17 (root at 21),
  // then the terminator; each root one sector long and opened by its "." and "..".
  void standard(bool joliet) {
    descriptor(16, 1, 20, BLOCK);
    if (joliet) descriptor(17, 2, 21, BLOCK);
    descriptor(joliet ? 18 : 17, 255, 0, 0);
    folder(20, 20);
    if (joliet) folder(21, 21);
  }
  // The "." and ".." records of a folder area at `block`.
  void folder(uint32_t block, uint32_t parent) {
    put(block, 0, record(block, BLOCK, 0x02, std::string(1, '\0')) +
                      record(parent, BLOCK, 0x02, std::string(1, '\1')));
  }
  // Appends records after what a folder area's sector holds; returns the offset reached.
  uint32_t append(uint32_t block, const std::string& records) {
    uint32_t offset = 0;
    while (offset < BLOCK && bytes_[block * BLOCK + offset] != '\0') {
      offset += static_cast<uint8_t>(bytes_[block * BLOCK + offset]);
    }
    put(block, offset, records);
    return offset + static_cast<uint32_t>(records.size());
  }

  static std::string record(uint32_t extent, uint32_t length, uint8_t flags, const std::string& id) {
    std::string r(33, '\0');
    r[0] = static_cast<char>(33 + id.size() + (id.size() % 2 == 0 ? 1 : 0));
    for (int i = 0; i < 4; ++i) {
      r[2 + i] = static_cast<char>(extent >> (8 * i));
      r[9 - i] = static_cast<char>(extent >> (8 * i));
      r[10 + i] = static_cast<char>(length >> (8 * i));
      r[17 - i] = static_cast<char>(length >> (8 * i));
    }
    const char date[7] = {120, 5, 6, 7, 8, 9, 0};
    r.replace(18, 7, date, 7);
    r[25] = static_cast<char>(flags);
    r[28] = r[31] = 1;
    r[32] = static_cast<char>(id.size());
    r += id;
    if (id.size() % 2 == 0) r += '\0';
    return r;
  }
  static std::string file(const std::string& id, uint32_t extent = 30, uint32_t length = 10) {
    return record(extent, length, 0x00, id);
  }
  static std::string dir(const std::string& id, uint32_t extent, uint32_t length = BLOCK) {
    return record(extent, length, 0x02, id);
  }
  // `bytes` (34 or more) of records the import passes over: "." records of chosen lengths.
  static std::string filler(uint32_t bytes) {
    std::string records;
    while (bytes > 0) {
      const uint32_t length = bytes <= 255 ? bytes : bytes - 255 >= 34 ? 255 : bytes - 34;
      std::string dot = record(30, 10, 0x00, std::string(1, '\0'));
      dot.resize(length, '\0');
      dot[0] = static_cast<char>(length);
      records += dot;
      bytes -= length;
    }
    return records;
  }
  // ASCII as big-endian UCS-2, as Joliet identifiers are.
  static std::string ucs2(const std::string& text) {
    std::string units;
    for (const char c : text) units += std::string{'\0', c};
    return units;
  }

 private:
  std::string bytes_;
};

class SessionImportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    session.reset();
    drives_env.reset();
  }

  // Serves `disc` as one closed session in a virtual CD-R and starts the plug-in on it.
  void serve(const CraftedDisc& disc) {
    ASSERT_TRUE(test_support::write_file(dir.file("disc"), disc.bytes()));
    ASSERT_TRUE(test_support::write_file(
        dir.file("disc.state"),
        "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\ntrack 1 session 1 start 0 length " +
            std::to_string(disc.blocks()) + " complete yes mode 1\n"));
    start("virtual:cdr:" + dir.file("disc"));
  }
  void start(const std::string& drives) {
    session.reset();
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", drives);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    sent = 0;
    forward = aspi_send_command;
    aspi_send_command = &counting_send;
  }

  // Every entry of the tree, depth first: folders with a trailing '/', files from the disc
  // with "*".
  static std::vector<std::string> listing(const ImageNode* folder = root, const std::string& path = "") {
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
                               CraftedDisc::file(id(std::string(65, 'L')), 30, 1) +
                               CraftedDisc::dir(id("SUB"), 22));
    disc.folder(22, root_area);
    disc.append(22, CraftedDisc::file(id("IN.TXT;1"), 35, 2048));
    // The primary hierarchy holds another name: it counts only without Joliet.
    if (joliet) disc.append(20, CraftedDisc::file("PRIMARY.TXT", 30, 1));
    serve(disc);
    ASSERT_EQ(import_session(0), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"EMPTY*", "README.TXT*", "SUB/", "SUB/IN.TXT*", "a*"}));
    const ImageNode* readme = find_child(root, "README.TXT");
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->iso_extent, 30u);
    EXPECT_EQ(readme->joliet_extent, 30u);
    EXPECT_EQ(readme->size, 5000u);
    EXPECT_EQ(readme->iso_data_length, 5000u);
    EXPECT_EQ(readme->iso_sectors, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readme->recorded_date), 7),
              std::string("\x78\x05\x06\x07\x08\x09\x00", 7));
    const ImageNode* empty = find_child(root, "EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->iso_sectors, 0u);
    EXPECT_EQ(empty->iso_extent, 34u);
    EXPECT_EQ(find_child(root, "SUB")->on_disc, 0);
  }
}

// Hostile and damaged discs: each bad record is left out, the rest of the disc comes in.
struct HostileCase {
  const char* what;
  bool joliet;
  std::function<void(CraftedDisc&, uint32_t root_area)> craft;
  int32_t status;
  std::vector<std::string> entries;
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
     0, {"GOOD*", "NEXT*"}},
    {"a record shorter than its fixed fields ends the sector", false,
     [](CraftedDisc& d, uint32_t r) {
       d.put(16, 156 + 10, std::string("\x00\x10\x00\x00\x00\x00\x10\x00", 8));
       const uint32_t end = d.append(r, CraftedDisc::file("A"));
       d.put(r, end, std::string("\x14", 1) + std::string(19, 'x') + CraftedDisc::file("HIDDEN"));
       d.append(r + 1, CraftedDisc::file("B"));
     },
     0, {"A*", "B*"}},
    {"an identifier longer than its record is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       std::string bad = CraftedDisc::file("LONGIDENTIFIER");
       bad[32] = 100;
       d.append(r, bad + CraftedDisc::file("C"));
     },
     0, {"C*"}},
    {"a folder leading back to itself or an ancestor is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("SELF", r) + CraftedDisc::dir("SUB", 22));
       d.folder(22, r);
       d.append(22, CraftedDisc::dir("UP", r) + CraftedDisc::dir("LOOP", 22) + CraftedDisc::file("IN"));
     },
     0, {"SUB/", "SUB/IN*"}},
    {"two records for one folder area: the second is left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("ONE", 22) + CraftedDisc::dir("TWO", 22));
       d.folder(22, r);
       d.append(22, CraftedDisc::file("F"));
     },
     0, {"ONE/", "ONE/F*"}},
    {"a second record of the same name for an empty folder's area leaves the folder", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::dir("E", 23) + CraftedDisc::dir("E", 23));
       d.folder(23, r);
     },
     0, {"E/"}},
    {"extents and lengths beyond the session are left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file("FAR", 100000) + CraftedDisc::file("LONG", 35, 10 * BLOCK) +
                       CraftedDisc::dir("FARDIR", 5000) + CraftedDisc::dir("HUGE", 22, 0xFFFFFFFFu) +
                       CraftedDisc::file("WRAP", 0xFFFFFFF0u, 0xFFFFFFFFu) + CraftedDisc::file("OK"));
     },
     0, {"OK*"}},
    {"names holding '/', '\\', NUL, or reading . or .. are left out", false,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file("A/B") + CraftedDisc::file("A\\B") +
                       CraftedDisc::file(std::string("A\0B", 3)) + CraftedDisc::file(".") +
                       CraftedDisc::file("..") + CraftedDisc::file("..;1") + CraftedDisc::file("FINE"));
     },
     0, {"FINE*"}},
    {"Joliet names holding '/', '\\', NUL, or reading . or .. are left out", true,
     [](CraftedDisc& d, uint32_t r) {
       for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3),
                                       std::string("."), std::string(".."), std::string("fine")}) {
         d.append(r, CraftedDisc::file(id_of(true, name)));
       }
     },
     0, {"fine*"}},
    {"a Joliet identifier of an odd length is left out", true,
     [](CraftedDisc& d, uint32_t r) {
       d.append(r, CraftedDisc::file(CraftedDisc::ucs2("odd") + "x") + CraftedDisc::file(id_of(true, "even")));
     },
     0, {"even*"}},
    {"a descriptor set with no primary or Joliet descriptor names no volume", false,
     [](CraftedDisc& d, uint32_t) {
       d.descriptor(16, 3, 20, BLOCK);
       d.descriptor(17, 255, 0, 0);
     },
     STATUS_NO_ISO_VOLUME, {}},
    {"a descriptor set with no terminator names no volume", false,
     [](CraftedDisc& d, uint32_t) {
       for (uint32_t block = 16; block < 40; ++block) d.descriptor(block, 1, 20, BLOCK);
     },
     STATUS_NO_ISO_VOLUME, {}},
    {"no descriptor at block 16", false,
     [](CraftedDisc& d, uint32_t) { d.put(16, 1, "CD002"); },
     STATUS_NO_ISO_VOLUME, {}},
    {"a root beyond the session imports nothing", false,
     [](CraftedDisc& d, uint32_t) { d.descriptor(16, 1, 39, 4 * BLOCK); },
     0, {}},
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
  for (const ImageNode* folder = find_child(root, "D"); folder; folder = find_child(folder, "D")) ++levels;
  EXPECT_EQ(levels, IMPORT_DEPTH_MAX);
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

  ui().answer_dialog(NEW_LAYOUT_ITEM_CANCEL);
  start_new_layout();
  ASSERT_EQ(ui().dialogs().size(), 1u);
  const host::DialogSnapshot& shown = ui().dialogs()[0];
  EXPECT_EQ(shown.help_topic, "NewDlg");
  EXPECT_EQ(shown.items[NEW_LAYOUT_ITEM_FIRST_RECORDER].Type, ITEM_RADIO_BUTTON);
  EXPECT_EQ(shown.items[NEW_LAYOUT_ITEM_FIRST_RECORDER].Selected, 1);
  EXPECT_EQ(shown.items[NEW_LAYOUT_ITEM_FIRST_RECORDER + 1].Type, ITEM_TEXT);
  EXPECT_EQ(shown.items[NEW_LAYOUT_ITEM_CONTINUE].Selected, 1);
  EXPECT_EQ(listing(), (std::vector<std::string>{"old layout/"}));
  EXPECT_EQ(sent, 0);

  ui().answer_dialog(NEW_LAYOUT_ITEM_CONFIRM);
  start_new_layout();
  EXPECT_EQ(listing(), (std::vector<std::string>{"ON.DISC*"}));
  EXPECT_EQ(instance_dirs[0], root);
  EXPECT_EQ(instance_dirs[1], root);
  EXPECT_EQ(current_dir, root);

  const int before = sent;
  ui().answer_dialog([](FarDialogItem* items, int) {
    items[NEW_LAYOUT_ITEM_CONTINUE].Selected = 0;
    return static_cast<int>(NEW_LAYOUT_ITEM_CONFIRM);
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
    instance_dirs[0] = current_dir;
    ImageNode* const kept_root = root;

    ui().answer_message(0);
    ui().answer_dialog(NEW_LAYOUT_ITEM_CONFIRM);
    start_new_layout();
    ASSERT_FALSE(ui().messages().empty());
    const host::MessageBox& box = ui().messages().back();
    EXPECT_EQ(box.lines.at(1), session->msg(c.status));
    EXPECT_EQ(box.help_topic, c.help_topic);
    EXPECT_EQ(root, kept_root);
    EXPECT_EQ(listing(), (std::vector<std::string>{"kept/", "kept/inner/"}));
    EXPECT_EQ(instance_dirs[0], find_child(root, "kept"));
  }
}

// No recorder found, or none chosen: the import is refused before any command is sent.
TEST_F(SessionImportTest, NoRecorderMeansNoDeviceIsAddressed) {
  start("");
  ASSERT_EQ(drive_table.drive_count, 0);
  EXPECT_EQ(import_session(0), STATUS_NO_NAME);
  ui().answer_message(0);
  ui().answer_dialog(NEW_LAYOUT_ITEM_CONFIRM);
  start_new_layout();
  EXPECT_EQ(ui().messages().back().lines.at(1), session->msg(STATUS_NO_ASPI));
  EXPECT_EQ(sent, 0);

  CraftedDisc disc;
  disc.standard(false);
  serve(disc);
  ui().answer_message(0);
  ui().answer_dialog([](FarDialogItem* items, int) {
    items[NEW_LAYOUT_ITEM_FIRST_RECORDER].Selected = 0;
    return static_cast<int>(NEW_LAYOUT_ITEM_CONFIRM);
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
