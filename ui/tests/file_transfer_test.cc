// Copying local files and folders into the layout with the questions it asks, making
// folders and deleting entries.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "base/progress.h"
#include "base/status.h"
#include "platform/fault_injection.h"
#include "ui/tests/panel_fixture.h"

namespace ortolan {
namespace {

using Names = std::vector<std::string>;

// Answer indexes of the two name boxes.
enum ClashButton {
  CLASH_OVERWRITE,
  CLASH_OVERWRITE_ALL,
  CLASH_RENAME,
  CLASH_SKIP,
  CLASH_SKIP_ALL,
  CLASH_CANCEL
};
enum NameButton { NAME_RENAME, NAME_SKIP, NAME_CANCEL };

class FileTransferTest : public PanelTest {
 protected:
  // The rules of names and links without Rock Ridge (--no-rock); with it, names Joliet does
  // not take and symbolic links go in as they are (the image tests show them read back).
  void SetUp() override {
    PanelTest::SetUp();
    unix_names = false;
  }

  // A local file with some contents, made with its folders.
  std::string make(const std::string& relative, const std::string& contents = "data") {
    const std::string path = local.file(relative);
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      mkdir(local.file(relative.substr(0, slash)).c_str(), 0700);
    }
    EXPECT_TRUE(test_support::write_file(path, contents));
    return path;
  }

  // Answers the next rename dialog with `name`.
  void answer_rename_with(const std::string& name) {
    session.ui.answer_dialog([name](FarDialogItem* items, int) {
      std::strcpy(items[2].Data, name.c_str());
      return 4;
    });
  }

  const host::MessageBox& box(size_t index) { return session.ui.messages().at(index); }

  // Boxes with buttons, in order.
  std::vector<host::MessageBox> questions() {
    std::vector<host::MessageBox> result;
    for (const auto& message : session.ui.messages()) {
      if (message.button_count > 0) result.push_back(message);
    }
    return result;
  }
};

TEST_F(FileTransferTest, CopiesFoldersAndMergesIntoExistingOnes) {
  make("photos/a.jpg");
  make("photos/2024/b.jpg");
  make("notes.txt");
  EXPECT_EQ(put_names(local.path(), {"photos", "notes.txt"}), 0);
  EXPECT_EQ(layout(), "notes.txt photos/ photos/2024/ photos/2024/b.jpg photos/a.jpg ");
  EXPECT_TRUE(questions().empty());

  // The same folder again with one new file: the contents merge, no question about the
  // folder itself.
  make("photos/c.jpg");
  std::vector<PluginPanelItem> items = {item("photos", true)};
  session.ui.answer_message(CLASH_SKIP);  // a.jpg
  session.ui.answer_message(CLASH_SKIP);  // 2024/b.jpg
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(layout(), "notes.txt photos/ photos/2024/ photos/2024/b.jpg photos/a.jpg photos/c.jpg ");
  // Skipping files inside it still counts the folder as copied: it is deselected.
  EXPECT_FALSE(items[0].Flags & PANEL_ITEM_SELECTED);
}

TEST_F(FileTransferTest, ProgressBoxNamesEachFileOfAFolder) {
  make("dir/one");
  make("dir/two");
  ASSERT_EQ(put_names(local.path(), {"dir"}), 0);
  std::vector<std::string> shown;
  for (const auto& message : session.ui.messages()) {
    if (message.button_count == 0 && message.lines[0] == msg(45)) shown.push_back(message.lines[1]);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("dir/one"), std::string::npos);
  EXPECT_NE(shown[1].find("dir/two"), std::string::npos);
  // Silent mode draws nothing.
  session.ui.clear();
  make("dir/three");
  session.ui.answer_message(CLASH_SKIP);
  session.ui.answer_message(CLASH_SKIP);
  EXPECT_EQ(put_names(local.path(), {"dir"}, OP_MODE_SILENT), 0);
  EXPECT_TRUE(session.ui.messages().empty());
  // (silent mode never asks: the first clash ends the copy, nothing was answered)
  session.ui.clear();
}

TEST_F(FileTransferTest, ClashAnswers) {
  make("f.txt", "new");
  const std::string old_source = make("old/f.txt", "old");
  ASSERT_EQ(add_file(old_source.c_str(), "f.txt"), 0);
  auto source_of_f = [] { return find_child(image_tree.root, "f.txt")->source_path(); };

  // Skip: the entry stays as it was, and the item is deselected.
  std::vector<PluginPanelItem> items = {item("f.txt")};
  session.ui.answer_message(CLASH_SKIP);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(source_of_f(), old_source);
  EXPECT_FALSE(items[0].Flags & PANEL_ITEM_SELECTED);
  const host::MessageBox clash = questions().back();
  EXPECT_EQ(clash.flags, 9u);
  EXPECT_TRUE(clash.help_topic.empty());
  const Names clash_lines = {"Ortolan", msg(7),  clash.lines[2], msg(84), msg(85),
                             msg(80),   msg(81), msg(140),       msg(82)};
  EXPECT_EQ(clash.lines, clash_lines);
  EXPECT_EQ(clash.lines[2].substr(0, 5), "f.txt");  // a file selected directly: its name

  // Overwrite: replaced by the new source, and the replacement is not reported as removed.
  session.ui.answer_message(CLASH_OVERWRITE);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(source_of_f(), local.file("f.txt"));
  for (const auto& message : session.ui.messages()) EXPECT_NE(message.lines[0], msg(44));

  // Cancel at the clash prompt of a file selected directly: -2.
  session.ui.answer_message(CLASH_CANCEL);
  EXPECT_EQ(put(local.path(), items), -2);
  session.ui.answer_message(-1);  // Esc cancels too
  EXPECT_EQ(put(local.path(), items), -2);
}

TEST_F(FileTransferTest, RenameAsksAgainUntilTheNameIsFree) {
  make("a");
  make("b");
  ASSERT_EQ(put_names(local.path(), {"a", "b"}), 0);
  ASSERT_EQ(make_dir_path("c"), 0);
  // 'a' again: rename to 'b' (taken), asked again, rename to 'c' (a folder: taken), asked
  // again, then 'd'. Each rename dialog starts from the file's own name.
  session.ui.answer_message(CLASH_RENAME);
  answer_rename_with("b");
  session.ui.answer_message(CLASH_RENAME);
  answer_rename_with("c");
  session.ui.answer_message(NAME_RENAME);  // a folder's name: no overwrite is offered
  answer_rename_with("d");
  EXPECT_EQ(put_names(local.path(), {"a"}), 0);
  EXPECT_EQ(layout(), "a b c/ d ");
  ASSERT_EQ(session.ui.dialogs().size(), 3u);
  for (const auto& dialog : session.ui.dialogs()) {
    EXPECT_STREQ(dialog.items[2].Data, "a");
    EXPECT_STREQ(dialog.items[1].Data, msg(83).c_str());
  }
  // A cancelled rename dialog asks the clash question again.
  session.ui.answer_message(CLASH_RENAME);
  session.ui.answer_dialog(-1);
  session.ui.answer_message(CLASH_SKIP);
  EXPECT_EQ(put_names(local.path(), {"a"}), 0);
}

// A new name that ends in a separator names no entry: it is refused as a name not
// allowed, asked about again, and the rest of the copy goes on.
TEST_F(FileTransferTest, RenameWithoutANameAsksAgainAndTheCopyGoesOn) {
  make("a");
  make("b");
  ASSERT_EQ(put_names(local.path(), {"a"}), 0);
  session.ui.answer_message(CLASH_RENAME);
  answer_rename_with("x\\");
  session.ui.answer_message(NAME_RENAME);
  answer_rename_with("y");
  EXPECT_EQ(put_names(local.path(), {"a", "b"}), 0);
  EXPECT_EQ(layout(), "a b y ");
  const auto asked = questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].lines.at(1), msg(16));
  EXPECT_EQ(asked[1].help_topic, "ISO_Notes");
}

TEST_F(FileTransferTest, OverwriteAllReachesSubfoldersButNotTheNextCopy) {
  make("t/x");
  make("t/sub/y");
  make("t/sub/deeper/z");
  ASSERT_EQ(put_names(local.path(), {"t"}), 0);
  session.ui.answer_message(CLASH_OVERWRITE_ALL);  // asked once, for t/sub/deeper/z
  ASSERT_EQ(put_names(local.path(), {"t"}), 0);
  EXPECT_EQ(questions().size(), 1u);
  // The next copy asks again.
  session.ui.answer_message(CLASH_CANCEL);
  EXPECT_EQ(put_names(local.path(), {"t"}), 0);  // a cancel inside a folder gives 0
  EXPECT_EQ(questions().size(), 2u);
}

// Copying a folder that is in the layout already: "skip all" answers every clash after it,
// in its subfolders too, and keeps what the layout holds; the next copy asks again.
TEST_F(FileTransferTest, SkipAllLeavesEveryFurtherClashOfTheCopy) {
  make("t/x", "new");
  make("t/sub/y", "new");
  make("t/sub/deeper/z", "new");
  ASSERT_EQ(put_names(local.path(), {"t"}), 0);
  const std::string first_source = find_child(find_child(image_tree.root, "t"), "x")->source_path();
  make("t/w", "added");
  session.ui.answer_message(CLASH_SKIP_ALL);  // asked once, for the first clash
  ASSERT_EQ(put_names(local.path(), {"t"}), 0);
  EXPECT_EQ(questions().size(), 1u);
  EXPECT_EQ(layout(), "t/ t/sub/ t/sub/deeper/ t/sub/deeper/z t/sub/y t/w t/x ");
  EXPECT_EQ(find_child(find_child(image_tree.root, "t"), "x")->source_path(), first_source);
  session.ui.answer_message(CLASH_CANCEL);
  EXPECT_EQ(put_names(local.path(), {"t"}), 0);
  EXPECT_EQ(questions().size(), 2u);
}

// A file never replaces a folder: the box for its name offers rename, skip and cancel
// only, also after "overwrite all", and the folder keeps what it holds.
TEST_F(FileTransferTest, AFileNeverReplacesAFolder) {
  ASSERT_EQ(make_dir_path("name/inside"), 0);
  ASSERT_EQ(make_dir_path("t/name/inside"), 0);
  make("name");
  make("t/a");
  make("t/name");
  make("old/a");
  ASSERT_EQ(add_file(local.file("old/a").c_str(), "t/a"), 0);

  std::vector<PluginPanelItem> items = {item("name")};
  session.ui.answer_message(NAME_SKIP);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_TRUE(items[0].Flags & PANEL_ITEM_SELECTED);  // left out: stays selected
  const host::MessageBox refused = questions().back();
  const Names lines = {"Ortolan", msg(STATUS_FOLDER_IN_THE_WAY), refused.lines[2], msg(80), msg(81),
                       msg(82)};
  EXPECT_EQ(refused.lines, lines);
  EXPECT_EQ(refused.lines[2].substr(0, 4), "name");

  // "Overwrite all" at the clash over t/a does not reach the folder t/name.
  session.ui.answer_message(CLASH_OVERWRITE_ALL);
  session.ui.answer_message(NAME_SKIP);
  EXPECT_EQ(put_names(local.path(), {"t"}), 0);
  ASSERT_EQ(questions().size(), 3u);
  EXPECT_EQ(questions().back().lines[1], msg(STATUS_FOLDER_IN_THE_WAY));
  EXPECT_EQ(find_child(image_tree.root, "t")->first_child->source_path(), local.file("t/a"));
  EXPECT_EQ(layout(), "name/ name/inside/ t/ t/a t/name/ t/name/inside/ ");
}

TEST_F(FileTransferTest, NamesTooLongOrNotAllowedAsk) {
  const std::string long_name(65, 'L');
  make(long_name);
  make("back\\slash");  // one name on Linux, never two folders
  std::vector<PluginPanelItem> items = {item(long_name), item("back\\slash")};
  session.ui.answer_message(NAME_SKIP);
  session.ui.answer_message(NAME_RENAME);
  answer_rename_with("slash");
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(layout(), "slash ");
  const auto asked = questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].lines[1], msg(8));
  EXPECT_EQ(asked[0].help_topic, "ISO_Notes");
  EXPECT_EQ(asked[0].button_count, 3);
  EXPECT_EQ(asked[1].lines[1], msg(16));
  EXPECT_EQ(asked[1].help_topic, "ISO_Notes");
  // Skipped at the name question: the item stays selected.
  EXPECT_TRUE(items[0].Flags & PANEL_ITEM_SELECTED);
  EXPECT_FALSE(items[1].Flags & PANEL_ITEM_SELECTED);

  // Cancel at the name question ends the copy with 0.
  make("z");
  std::vector<PluginPanelItem> more = {item(long_name), item("z")};
  session.ui.answer_message(NAME_CANCEL);
  EXPECT_EQ(put(local.path(), more), 0);
  EXPECT_EQ(find_child(image_tree.root, "z"), nullptr);
}

// Lengths count UTF-16 units, as the Joliet hierarchy stores the name (an emoji takes
// two), and control characters are not allowed: both are asked about like any name.
TEST_F(FileTransferTest, NamesAskedAboutByUnitsAndControlCharacters) {
  std::string emoji;
  for (int i = 0; i < 56; ++i) emoji += "\xF0\x9F\x98\x80";
  const struct {
    const char* what;
    std::string name;
    int asked;  // the status of the question, 0 for none
  } cases[] = {
      {"32 emoji: 64 units", emoji.substr(0, 32 * 4), 0},
      {"33 emoji: 66 units", emoji.substr(0, 33 * 4), 8},
      {"56 emoji: 112 units", emoji, 8},
      {"63 letters and an emoji", std::string(63, 'e') + emoji.substr(0, 4), 8},
      {"line feed", "line\nfeed", 16},
      {"tab", "tab\there", 16},
      {"0x01", "\x01", 16},
      {"0x1F", "unit\x1Fsep", 16},
      {"0x7F", "del\x7F", 16},
      {"C1 control character", "c1\xC2\x85", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make(c.name);
    session.ui.clear();
    if (c.asked != 0) session.ui.answer_message(NAME_SKIP);
    EXPECT_EQ(put_names(local.path(), {c.name}), 0);
    EXPECT_EQ(find_child(image_tree.root, c.name) != nullptr, c.asked == 0);
    const auto asked = questions();
    ASSERT_EQ(asked.size(), c.asked != 0 ? 1u : 0u);
    if (c.asked != 0) {
      EXPECT_EQ(asked.back().lines[1], msg(c.asked));
      EXPECT_EQ(asked.back().button_count, 3);
    }
  }
}

// A local name that is not UTF-8 is read as Latin-1 for its long name; the file is still
// read by its own bytes. Two names that then agree are a clash like any other.
TEST_F(FileTransferTest, NamesThatAreNotUtf8AreReadAsLatin1) {
  make("old/M\xFCller.txt", "u-umlaut");
  make("old/M\xF6ller.txt", "o-umlaut");
  make("old/caf\xE9/inner.txt", "inside");
  ASSERT_EQ(put_names(local.path(), {"old"}), 0);
  EXPECT_EQ(layout(), "old/ old/Möller.txt old/Müller.txt old/café/ old/café/inner.txt ");
  ASSERT_EQ(change_dir("old"), 0);
  const ImageNode* file = find_child(image_tree.current_dir, "Müller.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_path(), local.file("old/M\xFCller.txt"));
  EXPECT_EQ(test_support::read_file(file->source_path()).value_or(""), "u-umlaut");
  image_tree.current_dir = image_tree.root;
  EXPECT_TRUE(questions().empty());

  // The same name in UTF-8 beside it: asked about as taken, in a folder and selected
  // directly.
  make("new/Müller.txt", "utf-8");
  make("new/M\xFCller.txt", "latin-1");
  session.ui.answer_message(CLASH_SKIP);
  EXPECT_EQ(put_names(local.path(), {"new"}), 0);
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_EQ(questions().back().lines[1], msg(7));
  make("M\xFCller.txt", "selected");
  ASSERT_EQ(add_file(local.file("new/Müller.txt").c_str(), "Müller.txt"), 0);
  session.ui.answer_message(CLASH_RENAME);
  answer_rename_with("Mueller.txt");
  EXPECT_EQ(put_names(local.path(), {"M\xFCller.txt"}), 0);
  ASSERT_EQ(questions().size(), 2u);
  EXPECT_EQ(questions().back().lines[2].substr(0, 11), "Müller.txt");  // shown by its long name
  // The rename starts from the long name.
  EXPECT_STREQ(session.ui.dialogs().back().items[2].Data, "Müller.txt");
  EXPECT_EQ(find_child(image_tree.root, "Mueller.txt")->source_path(), local.file("M\xFCller.txt"));
}

TEST_F(FileTransferTest, FolderNameNotAllowedCanBeRenamedOrSkipped) {
  make("bad:dir/file");
  session.ui.answer_message(NAME_RENAME);
  answer_rename_with("good");
  EXPECT_EQ(put_names(local.path(), {"bad:dir"}), 0);
  EXPECT_EQ(layout(), "good/ good/file ");
  std::vector<PluginPanelItem> items = {item("bad:dir", true)};
  session.ui.answer_message(NAME_SKIP);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_TRUE(items[0].Flags & PANEL_ITEM_SELECTED);
}

// A copy's folders are listed ahead of the walk, further than the walk has come: a folder
// left out at its name prompt is passed over with everything listed below it, a renamed one
// is walked under its new name, and every folder after them is taken whole, in order.
TEST_F(FileTransferTest, FoldersLeftOutArePassedOverWithWhatIsListedBelowThem) {
  std::string expected = "top/ ";
  for (int i = 0; i < 60; ++i) {
    const std::string folder = "d" + std::to_string(100 + i);
    if (i == 20) {
      make("top/" + folder + ":no/inner/deeper/x.txt");  // left out
      make("top/" + folder + ":no/inner/y.txt");
    }
    if (i == 21) make("top/" + folder + ":re/z.txt");  // renamed
    make("top/" + folder + "/inner/f" + std::to_string(i) + ".txt");
    make("top/" + folder + "/g.txt");
    expected += "top/" + folder + "/ top/" + folder + "/g.txt top/" + folder + "/inner/ top/" +
                folder + "/inner/f" + std::to_string(i) + ".txt ";
    if (i == 21) expected += "top/" + folder + "x/ top/" + folder + "x/z.txt ";
  }
  session.ui.answer_message(NAME_SKIP);    // d120:no
  session.ui.answer_message(NAME_RENAME);  // d121:re
  answer_rename_with("d121x");
  ASSERT_EQ(put_names(local.path(), {"top"}), 0);
  EXPECT_EQ(layout(), expected);
  ASSERT_EQ(questions().size(), 2u);
  EXPECT_NE(questions()[0].lines[2].find("d120:no"), std::string::npos);
  EXPECT_NE(questions()[1].lines[2].find("d121:re"), std::string::npos);
}

// Below 64 open folders the walk no longer keeps them open and looks each file up by its
// path: a copy that deep still takes every file of every level, with its size.
TEST_F(FileTransferTest, FoldersNestedDeeperThanTheOpenListingsAreTakenWhole) {
  std::string path = "n";
  for (int level = 0; level < 80; ++level) {
    for (int i = 0; i < 10; ++i) make(path + "/f" + std::to_string(i), std::string(level, 'x'));
    path += "/n";
  }
  make(path + "/last");
  ASSERT_EQ(put_names(local.path(), {"n"}), 0);
  EXPECT_TRUE(questions().empty());
  const ImageNode* folder = find_child(image_tree.root, "n");
  for (int level = 0; level < 80; ++level) {
    SCOPED_TRACE(level);
    ASSERT_NE(folder, nullptr);
    size_t files = 0;
    for (const ImageNode* child = folder->first_child; child; child = child->next_sibling) {
      if (child->is_directory()) continue;
      ++files;
      EXPECT_EQ(child->size, uint64_t(level));
    }
    EXPECT_EQ(files, 10u);
    folder = find_child(folder, "n");
  }
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(find_child(folder, "last"), nullptr);
}

// Each refused entry gets message 5's box with its path and why it was refused.
TEST_F(FileTransferTest, SpecialEntriesAreRefusedWithTheirReason) {
  const std::string dir = local.file("mixed");
  mkdir(dir.c_str(), 0700);
  make("mixed/good.txt");
  make("mixed/sub/also-good.txt");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir + "/socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("..", (dir + "/sub/loop").c_str()), 0);  // back to 'mixed'
  ASSERT_EQ(symlink("self", (dir + "/self").c_str()), 0);     // a link to itself
  make("mixed/unreadable");
  chmod((dir + "/unreadable").c_str(), 0);
  const bool root_user = geteuid() == 0;  // root reads it anyway

  const struct {
    const char* name;
    const char* reason;
  } refusals[] = {
      {"dangling", "a dangling symbolic link"},
      {"fifo", "a FIFO or device"},
      {"self", "symbolic links in a loop"},
      {"socket", "a FIFO or device"},
      {"sub/loop", "symbolic links in a loop"},
      {"unreadable", "Permission denied"},
  };
  const size_t expected_boxes = std::size(refusals) - (root_user ? 1 : 0);
  for (size_t i = 0; i < expected_boxes; ++i) session.ui.answer_message(0);
  EXPECT_EQ(put_names(local.path(), {"mixed"}), 0);
  close(sock);
  EXPECT_EQ(layout(), root_user ? "mixed/ mixed/good.txt mixed/sub/ mixed/sub/also-good.txt "
                                  "mixed/unreadable "
                                : "mixed/ mixed/good.txt mixed/sub/ mixed/sub/also-good.txt ");
  std::vector<std::string> details;
  for (const auto& question : questions()) {
    ASSERT_EQ(question.lines.size(), 5u);
    EXPECT_EQ(question.lines[1], msg(5));
    details.push_back(question.lines[3]);
  }
  std::vector<std::string> expected;
  for (const auto& refusal : refusals) {
    if (root_user && std::string(refusal.name) == "unreadable") continue;
    expected.push_back(dir + "/" + refusal.name + ": " + refusal.reason);
  }
  std::sort(details.begin(), details.end());
  EXPECT_EQ(details, expected);
}

// A file selected directly that is gone by the time it is copied is named as missing.
TEST_F(FileTransferTest, MissingFileSelectedDirectlyIsNamedAsMissing) {
  std::vector<PluginPanelItem> items = {item("gone.txt")};
  session.ui.answer_message(0);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(layout(), "");
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_EQ(questions()[0].lines.at(3), local.file("gone.txt") + ": No such file or directory");
  EXPECT_TRUE(items[0].Flags & PANEL_ITEM_SELECTED);
}

// A folder the user may not list is refused like an unreadable file: message 5's box
// naming it and why, the copy goes on without it, and a folder selected directly stays
// selected. Nothing of it reaches the layout, not even an empty folder.
class UnreadableFolderTest : public FileTransferTest {
 protected:
  void TearDown() override {
    platform::fault_clear();
    for (const std::string& path : locked) chmod(path.c_str(), 0700);
  }

  // The outer folder with a file on each side of the folder `locked`, which holds a file.
  void make_folders() {
    make("outer/a.txt");
    make("outer/locked/inside.txt");
    make("outer/z.txt");
    make("alone/inside.txt");
  }

  // Copies 'alone' and 'outer' with both folders refused; the first box's answer may
  // already be queued.
  void copy_and_check(const std::string& reason) {
    std::vector<PluginPanelItem> items = {item("alone", true), item("outer", true)};
    while (session.ui.pending_answers() < 2) session.ui.answer_message(0);
    EXPECT_EQ(put(local.path(), items), 0);
    EXPECT_EQ(layout(), "outer/ outer/a.txt outer/z.txt ");
    const std::vector<host::MessageBox> refusals = questions();
    ASSERT_EQ(refusals.size(), 2u);
    const std::string paths[] = {local.file("alone"), local.file("outer/locked")};
    for (size_t i = 0; i < 2; ++i) {
      const host::MessageBox& refused = refusals[i];
      ASSERT_EQ(refused.lines.size(), 5u);
      EXPECT_EQ(refused.lines[1], msg(5));
      EXPECT_EQ(refused.lines[2].substr(0, paths[i].size()), paths[i]);
      EXPECT_EQ(refused.lines[3], paths[i] + ": " + reason);
      EXPECT_EQ(refused.button_count, 1);
    }
    EXPECT_TRUE(items[0].Flags & PANEL_ITEM_SELECTED);
    EXPECT_FALSE(items[1].Flags & PANEL_ITEM_SELECTED);
  }

  std::vector<std::string> locked;
};

TEST_F(UnreadableFolderTest, FoldersWithoutReadPermissionAreRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists every folder; the fault-injected case covers it";
  for (const mode_t mode : {mode_t{0}, mode_t{0111}}) {
    SCOPED_TRACE(mode);
    session.ui.clear();
    image_tree.current_dir = image_tree.root;
    delete_entry("outer");  // from the round before
    make_folders();
    locked = {local.file("alone"), local.file("outer/locked")};
    for (const std::string& path : locked) ASSERT_EQ(chmod(path.c_str(), mode), 0);
    copy_and_check("Permission denied");
    for (const std::string& path : locked) chmod(path.c_str(), 0700);
  }
}

TEST_F(UnreadableFolderTest, FoldersTheSystemRefusesToListAreRefused) {
  make_folders();
  // Listed in this order: 'alone' (refused), 'outer', 'outer/locked' (refused).
  platform::fault_arm(platform::FAULT_DIRECTORY_OPEN, 0, 1);
  session.ui.answer_message([](const host::MessageBox&) {
    platform::fault_arm(platform::FAULT_DIRECTORY_OPEN, 1, 1);
    return 0;
  });
  copy_and_check("Permission denied");
}

TEST_F(UnreadableFolderTest, QuietCopyStopsAtAnUnreadableFolder) {
  make_folders();
  platform::fault_arm(platform::FAULT_DIRECTORY_OPEN, 1, 1);
  EXPECT_EQ(put_names(local.path(), {"outer"}, OP_MODE_SILENT), 0);
  EXPECT_EQ(layout(), "outer/ outer/a.txt ");
  EXPECT_TRUE(session.ui.messages().empty());
}

// Files of 4 GiB or more cannot be described by a directory record: they are refused when
// they are copied in, with message 5's box naming them, selected directly or inside a
// folder; one byte less is taken.
TEST_F(FileTransferTest, FilesOf4GiBOrMoreAreRefusedWhenCopiedIn) {
  const struct {
    const char* name;
    uint64_t size;
    bool taken;
  } cases[] = {
      {"just-under", 0xFFFFFFFFull, true},
      {"four-gib", 0x100000000ull, false},
      {"five-gib", 0x140000000ull, false},
  };
  std::vector<PluginPanelItem> items;
  for (const auto& c : cases) {
    for (const std::string& path : {local.file(c.name), local.file(std::string("dir/") + c.name)}) {
      mkdir(local.file("dir").c_str(), 0700);
      ASSERT_TRUE(test_support::write_file(path, ""));
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);  // sparse
    }
    items.push_back(item(c.name));
  }
  items.push_back(item("dir", true));
  for (int i = 0; i < 4; ++i) session.ui.answer_message(0);
  EXPECT_EQ(put(local.path(), items), 0);
  EXPECT_EQ(layout(), "dir/ dir/just-under just-under ");
  std::vector<std::string> details;
  for (const auto& question : questions()) {
    ASSERT_EQ(question.lines.size(), 5u);
    EXPECT_EQ(question.lines[1], msg(5));
    details.push_back(question.lines[3]);
  }
  EXPECT_EQ(details, (std::vector<std::string>{
                         local.file("four-gib") + ": 4 GiB or larger",
                         local.file("five-gib") + ": 4 GiB or larger",
                         local.file("dir/five-gib") + ": 4 GiB or larger",
                         local.file("dir/four-gib") + ": 4 GiB or larger",
                     }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((items[i].Flags & PANEL_ITEM_SELECTED) != 0, !cases[i].taken) << cases[i].name;
  }
  const ImageNode* taken = find_child(image_tree.root, "just-under");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->size, 0xFFFFFFFFull);
}

// Files of large folders are examined two at a time ahead of their turn: each entry still
// gets its own file's size and date, a clash still asks in order, and an overwrite
// examines the file afresh.
TEST_F(FileTransferTest, LargeFoldersKeepEachFilesSizeAndDate) {
  std::vector<std::string> sources;
  for (int i = 0; i < 40; ++i) {
    sources.push_back(make("big/f" + std::to_string(100 + i), std::string(i, 'x')));
    const timeval times[2] = {{1600000000 + i * 90061, 0}, {1600000000 + i * 90061, 0}};
    ASSERT_EQ(utimes(sources.back().c_str(), times), 0);
  }
  for (int i = 0; i < 20; ++i) {
    sources.push_back(make("big/f120-inner/g" + std::to_string(100 + i), std::string(2 * i, 'y')));
  }
  ASSERT_EQ(symlink("nowhere", local.file("big/f105-dangling").c_str()), 0);
  // Two entries already in the layout: the clash prompts come in the files' order.
  ASSERT_EQ(make_dir_path("big"), 0);
  ASSERT_EQ(add_file(sources[0].c_str(), "big/f130"), 0);
  ASSERT_EQ(add_file(sources[0].c_str(), "big/f110"), 0);
  session.ui.answer_message(0);  // the dangling link: OK
  session.ui.answer_message(CLASH_SKIP);  // f110
  // f130, changed while its prompt is open.
  session.ui.answer_message([&](const host::MessageBox&) {
    EXPECT_TRUE(test_support::write_file(sources[30], std::string(777, 'z')));
    return int{CLASH_OVERWRITE};
  });

  ASSERT_EQ(put_names(local.path(), {"big"}), 0);
  Names clashes;
  for (const auto& question : questions()) {
    const std::string& line = question.lines[2];
    if (question.lines[1] == msg(7)) clashes.push_back(line.substr(line.rfind('/') + 1, 4));
  }
  EXPECT_EQ(clashes, (Names{"f110", "f130"}));
  for (int i = 0; i < 60; ++i) {
    const std::string target =
        i < 40 ? "big/f" + std::to_string(100 + i) : "big/f120-inner/g" + std::to_string(60 + i);
    SCOPED_TRACE(target);
    ASSERT_EQ(change_dir(target.substr(0, target.rfind('/')).c_str()), 0);
    const ImageNode* node = find_child(image_tree.current_dir, target.substr(target.rfind('/') + 1).c_str());
    ASSERT_TRUE(change_dir("\\") == 0 && node != nullptr);
    if (i == 10) {  // skipped: still the entry made before
      EXPECT_EQ(node->source_path(), sources[0]);
      continue;
    }
    EXPECT_EQ(node->source_path(), sources[i]);
    uint64_t size = 0;
    uint8_t date[7];
    ASSERT_EQ(read_source_info(sources[i].c_str(), &size, date), 0);
    EXPECT_EQ(node->size, size);
    EXPECT_EQ(node->size, i == 30 ? 777u : i < 40 ? uint64_t(i) : uint64_t(2 * (i - 40)));
    EXPECT_EQ(std::memcmp(node->recorded_date, date, 7), 0);
  }
}

TEST_F(FileTransferTest, MoveIsRefused) {
  make("m");
  std::vector<PluginPanelItem> items = {item("m")};
  session.ui.answer_message(0);
  EXPECT_EQ(put(local.path(), items, 0, /*move=*/1), 0);
  EXPECT_EQ(questions().at(0).lines[1], msg(9));
  EXPECT_EQ(layout(), "");
  EXPECT_EQ(put(local.path(), items, OP_MODE_SILENT, 1), 0);  // silently
  EXPECT_EQ(questions().size(), 1u);
}

TEST_F(FileTransferTest, QuietCopyStopsAtTheFirstProblem) {
  make("q/a");
  make("q/b:bad");
  make("q/c");
  EXPECT_EQ(put_names(local.path(), {"q"}, OP_MODE_SILENT), 0);
  EXPECT_EQ(layout(), "q/ q/a ");
  EXPECT_TRUE(session.ui.messages().empty());
}

TEST_F(FileTransferTest, MakeDirectory) {
  char name[MAKE_DIRECTORY_NAME_SIZE] = "start";
  session.ui.answer_dialog(-1);
  EXPECT_EQ(session.host.make_directory(panel, name, 0), 1);  // cancelled: nothing made
  EXPECT_EQ(layout(), "");
  EXPECT_STREQ(session.ui.dialogs().at(0).items[2].Data, "start");
  EXPECT_STREQ(session.ui.dialogs().at(0).items[1].Data, msg(21).c_str());

  answer_rename_with("a\\b");
  EXPECT_EQ(session.host.make_directory(panel, name, 0), 1);
  EXPECT_EQ(layout(), "a/ a/b/ ");
  EXPECT_STREQ(name, "a\\b");

  std::strcpy(name, "quiet");  // silent: no dialog, the host's name as it is
  EXPECT_EQ(session.host.make_directory(panel, name, OP_MODE_SILENT), 1);
  answer_rename_with("bad?name");
  session.ui.answer_message(0);
  EXPECT_EQ(session.host.make_directory(panel, name, 0), 0);
  EXPECT_EQ(questions().back().lines[1], msg(16));
  EXPECT_EQ(layout(), "a/ a/b/ quiet/ ");

  // The dialog hands back at most 255 characters: 128 of the 150 folders typed.
  std::string deep;
  for (int i = 0; i < 150; ++i) deep += "d/";
  answer_rename_with(deep);
  EXPECT_EQ(session.host.make_directory(panel, name, 0), 1);
  int depth = 0;
  for (const ImageNode* folder = find_child(image_tree.root, "d"); folder != nullptr;
       folder = find_child(folder, "d")) {
    ++depth;
  }
  EXPECT_EQ(depth, 128);
}

TEST_F(FileTransferTest, DeleteAsksUnlessSilentAndReportsEachEntry) {
  make("d/e/f");
  make("d/g");
  ASSERT_EQ(put_names(local.path(), {"d"}), 0);
  PluginPanelItem d = item("d", true);

  session.ui.clear();
  session.ui.answer_message(1);  // no
  EXPECT_EQ(session.host.delete_files(panel, &d, 1, 0), 0);
  const Names question = {"Ortolan", msg(24), msg(25), msg(26)};
  EXPECT_EQ(questions().at(0).lines, question);
  EXPECT_EQ(questions().at(0).flags, 0u);
  EXPECT_EQ(layout(), "d/ d/e/ d/e/f d/g ");

  session.ui.clear();
  session.ui.answer_message(0);
  EXPECT_EQ(session.host.delete_files(panel, &d, 1, 0), 1);
  Names removed;
  for (const auto& message : session.ui.messages()) {
    if (message.lines[0] == msg(44)) {
      removed.push_back(message.lines[1].substr(0, message.lines[1].find(' ')));
    }
  }
  EXPECT_EQ(removed, (Names{"d", "e", "f", "g"}));
  EXPECT_EQ(layout(), "");
  EXPECT_TRUE(session.ui.screen().empty());  // the saved screen was restored

  // Silent mode neither asks nor draws; mode 2 (a search) still asks.
  ASSERT_EQ(make_dir_path("x"), 0);
  PluginPanelItem x = item("x", true);
  session.ui.clear();
  EXPECT_EQ(session.host.delete_files(panel, &x, 1, OP_MODE_SILENT), 1);
  EXPECT_TRUE(session.ui.messages().empty());
  ASSERT_EQ(make_dir_path("x"), 0);
  session.ui.answer_message(-1);
  EXPECT_EQ(session.host.delete_files(panel, &x, 1, OP_MODE_FIND), 0);
  EXPECT_EQ(questions().size(), 1u);

  // An entry that is not there: warning 6, stop.
  PluginPanelItem missing[2] = {item("nothing"), item("x", true)};
  session.ui.answer_message(0);
  session.ui.answer_message(0);
  EXPECT_EQ(session.host.delete_files(panel, missing, 2, 0), 0);
  EXPECT_EQ(questions().back().lines[1], msg(6));
  EXPECT_EQ(layout(), "x/ ");
}

}  // namespace
}  // namespace ortolan
