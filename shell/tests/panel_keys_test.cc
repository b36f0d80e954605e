// Keys in an Ortolan panel: which ones the plug-in takes, viewing and editing a source
// file, showing its folder in the other panel, and renaming or moving with F6.
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "settings/settings.h"
#include "ui/tests/panel_fixture.h"

namespace ortolan {
namespace {

using Names = std::vector<std::string>;

class PanelKeysTest : public PanelTest {
 protected:
  void add(const std::string& target, const std::string& local_name = "src.txt") {
    const std::string source = local.file(local_name);
    test_support::write_file(source, "x");
    ASSERT_EQ(add_file(source.c_str(), target.c_str()), 0);
  }

  int key(int code, unsigned state = 0) { return session.host.process_key(panel, code, state); }
};

TEST_F(PanelKeysTest, HotKeysMatchTheirLetterAndAskedModifiers) {
  const unsigned CTRL = KEY_STATE_CTRL, ALT = KEY_STATE_ALT, SHIFT = KEY_STATE_SHIFT;
  const struct {
    int key;
    unsigned state;
    int handled;
  } defaults[] = {
      {'G', CTRL, 1},         {'N', CTRL, 1},  {'E', CTRL, 1},  {'G', CTRL | SHIFT, 1},
      {'G', CTRL | ALT, 1},   {'G', 0, 0},     {'G', ALT, 0},   {'N', 0, 0},
      {'X', CTRL, 0},         {'g', CTRL, 0},  // key codes of letters are upper case
  };
  for (const auto& c : defaults) {
    // The write, new-layout and erase keys open their dialogs (cancelled here).
    const bool opens = (c.key == 'G' || c.key == 'N' || c.key == 'E') && c.handled;
    if (opens) session.ui.answer_dialog(-1);
    const size_t dialogs = session.ui.dialogs().size();
    EXPECT_EQ(key(c.key, c.state), c.handled) << char(c.key) << " state " << c.state;
    EXPECT_EQ(session.ui.dialogs().size(), dialogs + (opens ? 1 : 0)) << char(c.key);
    if (opens) {
      EXPECT_EQ(session.ui.dialogs().back().help_topic,
                c.key == 'G' ? "WriteDlg" : c.key == 'N' ? "NewDlg" : "EraseDlg");
    }
  }
  // Write on Ctrl+G and new layout on Alt+G: each hot key checks only its own modifiers,
  // so a bare letter with both flags off matches any combination.
  std::strcpy(settings.new_letter, "G");
  settings.new_ctrl = 0;
  settings.new_alt = 1;
  session.ui.answer_dialog(-1);
  const size_t dialogs = session.ui.dialogs().size();
  EXPECT_EQ(key('G', ALT), 1);  // the new layout, not the write dialog
  ASSERT_EQ(session.ui.dialogs().size(), dialogs + 1);
  EXPECT_EQ(session.ui.dialogs().back().help_topic, "NewDlg");
  EXPECT_EQ(key('G', 0), 0);
  settings.blank_ctrl = 0;
  std::strcpy(settings.blank_letter, "B");
  for (const unsigned state : {0u, SHIFT}) {
    session.ui.answer_dialog(-1);
    const size_t before = session.ui.dialogs().size();
    EXPECT_EQ(key('B', state), 1);
    ASSERT_EQ(session.ui.dialogs().size(), before + 1);
    EXPECT_EQ(session.ui.dialogs().back().help_topic, "EraseDlg");
  }
  // An empty letter never matches a key.
  settings.write_letter[0] = '\0';
  EXPECT_EQ(key('G', CTRL), 0);
}

TEST_F(PanelKeysTest, F5IsBlockedBetweenTwoOrtolanPanels) {
  EXPECT_EQ(key(KEY_F5), 0);
  ASSERT_NE(session.host.open_plugin(OPEN_FROM_DISK_MENU, 0), PANEL_NONE);
  EXPECT_EQ(key(KEY_F5), 1);
  EXPECT_EQ(key(KEY_F5, KEY_STATE_SHIFT), 1);
  EXPECT_EQ(key(KEY_F5, KEY_STATE_CTRL), 0);
  EXPECT_EQ(key(KEY_F5, KEY_STATE_ALT), 0);
}

TEST_F(PanelKeysTest, F3AndF4OpenTheSourceFile) {
  add("doc.txt", "doc-source.txt");
  ASSERT_EQ(make_dir_path("folder"), 0);
  show_in_active_panel("doc.txt");
  // Shift makes no difference; Ctrl or Alt leave the key to the host.
  EXPECT_EQ(key(KEY_F3), 1);
  EXPECT_EQ(key(KEY_F4), 1);
  EXPECT_EQ(key(KEY_F3, KEY_STATE_SHIFT), 1);
  EXPECT_EQ(key(KEY_F4, KEY_STATE_SHIFT), 1);
  const auto& events = session.ui.events();
  ASSERT_EQ(events.size(), 4u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, i % 2 == 0 ? host::ScriptedFrontEnd::Event::VIEW
                                         : host::ScriptedFrontEnd::Event::EDIT);
    EXPECT_EQ(events[i].path, local.file("doc-source.txt"));
  }
  EXPECT_FALSE(events[0].modal);
  EXPECT_EQ(key(KEY_F3, KEY_STATE_ALT), 0);
  EXPECT_EQ(key(KEY_F4, KEY_STATE_CTRL), 0);

  show_in_active_panel("folder");
  EXPECT_EQ(key(KEY_F3), 0);  // folders are the host's
  ASSERT_EQ(session.host.set_directory(panel, "folder", 0), 1);
  show_in_active_panel("..");
  EXPECT_EQ(key(KEY_F4), 0);
  EXPECT_EQ(session.ui.events().size(), 4u);
}

TEST_F(PanelKeysTest, EnterShowsTheSourceFolderInTheOtherPanel) {
  add("Photo.JPG", "photo.jpg");
  add("imported", "imported.bin");
  find_child(image_tree.root, "imported")->on_disc = 1;
  ASSERT_EQ(make_dir_path("folder"), 0);

  show_in_active_panel("Photo.JPG");
  EXPECT_EQ(key(KEY_ENTER), 1);
  const host::PanelState& other = session.host.panels().other;
  EXPECT_EQ(other.directory, local.path());
  EXPECT_EQ(other.update_requests, 1);
  EXPECT_EQ(other.redraw_requests, 1);
  EXPECT_EQ(key(KEY_ENTER, KEY_STATE_CTRL), 1);  // with any modifiers

  show_in_active_panel("imported");
  EXPECT_EQ(key(KEY_ENTER), 0);  // a file on the disc has no local folder
  show_in_active_panel("folder");
  EXPECT_EQ(key(KEY_ENTER), 0);  // the host enters folders itself
}

TEST_F(PanelKeysTest, EnterSplitsTheSourcePathOnlyAtTheSystemsSeparator) {
  // On Linux a backslash is part of a file's name, not a separator.
  ASSERT_TRUE(platform::make_directories(local.file("sub").c_str(), 0755));
  add("Back.txt", "sub/back\\slash.txt");
  show_in_active_panel("Back.txt");
  EXPECT_EQ(key(KEY_ENTER), 1);
  EXPECT_EQ(session.host.panels().other.directory, local.file("sub"));
}

TEST_F(PanelKeysTest, EnterMatchesNamesIgnoringCase) {
  add("Report.TXT", "report.txt");
  show_in_active_panel("Report.TXT");
  host::PanelState& active = session.host.panels().active;
  std::strcpy(active.items[active.current_item].FindData.FileName, "REPORT.txt");
  EXPECT_EQ(key(KEY_ENTER), 1);
}

// Entries whose names differ only in case: Enter takes the file under the cursor, never
// a folder or another file that sorts before it.
TEST_F(PanelKeysTest, EnterFindsTheFileAmongNamesThatDifferInCase) {
  ASSERT_TRUE(platform::make_directories(local.file("one").c_str(), 0755));
  ASSERT_TRUE(platform::make_directories(local.file("two").c_str(), 0755));
  ASSERT_EQ(make_dir_path("A"), 0);
  add("B", "one/b");
  add("a", "one/a");
  add("b", "two/b");
  const struct {
    const char* item;
    std::string folder;
  } cases[] = {{"a", local.file("one")}, {"b", local.file("two")}, {"B", local.file("one")}};
  for (const auto& c : cases) {
    session.host.panels().other.directory.clear();
    show_in_active_panel(c.item);
    EXPECT_EQ(key(KEY_ENTER), 1) << c.item;
    EXPECT_EQ(session.host.panels().other.directory, c.folder) << c.item;
  }
}

TEST_F(PanelKeysTest, F6RenamesWithOnePanelProposingTheName) {
  add("old.txt");
  show_in_active_panel("old.txt");
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    EXPECT_STREQ(items[2].Data, "old.txt");
    std::strcpy(items[2].Data, "new.txt");
    return 4;
  });
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(layout(), "new.txt ");
  EXPECT_EQ(session.ui.dialogs().at(0).items[1].Data, msg(46));
  // The box of the move names the entry as it is called now.
  std::vector<std::string> moving;
  for (const auto& message : session.ui.messages()) {
    if (message.lines.at(0) == msg(47)) moving.push_back(message.lines.at(1));
  }
  ASSERT_EQ(moving.size(), 1u);
  EXPECT_NE(moving[0].find("new.txt"), std::string::npos) << moving[0];
  EXPECT_GE(session.host.panels().active.update_requests, 1);
  EXPECT_GE(session.host.panels().active.redraw_requests, 1);

  // A name that is taken: its warning, and the entry keeps its name.
  add("other.txt");
  show_in_active_panel("new.txt");
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    std::strcpy(items[2].Data, "other.txt");
    return 4;
  });
  session.ui.answer_message(0);
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(session.ui.messages().back().lines[1], msg(7));
  EXPECT_EQ(layout(), "new.txt other.txt ");

  // Cancelled: nothing changes; F6 with Ctrl or Alt is not ours.
  session.ui.answer_dialog(-1);
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(key(KEY_F6, KEY_STATE_CTRL), 0);
  EXPECT_EQ(key(KEY_F6, KEY_STATE_ALT), 0);
  EXPECT_EQ(layout(), "new.txt other.txt ");

  // Shift+F6 renames as F6 does.
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    std::strcpy(items[2].Data, "shifted.txt");
    return 4;
  });
  EXPECT_EQ(key(KEY_F6, KEY_STATE_SHIFT), 1);
  EXPECT_EQ(layout(), "other.txt shifted.txt ");
}

TEST_F(PanelKeysTest, F6ToATargetThatFailsWarnsAndKeepsTheLayout) {
  add("a");
  add("d/inner/f");
  // The names of a layout without Rock Ridge, where `:` is not allowed.
  unix_names = false;
  const struct {
    const char* entry;
    std::string target;
    int warning;
  } cases[] = {{"a", "a\\b:c", 16}, {"d", "d\\x:y", 16},
               {"a", "newdir\\", 16}, {"d", "newdir\\", 16}};  // no name after the folder
  for (const auto& c : cases) {
    show_in_active_panel(c.entry);
    session.ui.answer_dialog([&](FarDialogItem* items, int) {
      std::snprintf(items[2].Data, sizeof items[2].Data, "%s", c.target.c_str());
      return 4;
    });
    session.ui.answer_message(0);
    EXPECT_EQ(key(KEY_F6), 1);
    EXPECT_EQ(session.ui.messages().back().lines.at(1), msg(c.warning)) << c.target;
    EXPECT_EQ(layout(), "a d/ d/inner/ d/inner/f ") << c.target;
  }
}

TEST_F(PanelKeysTest, F6WithTwoPanelsMovesIntoTheOtherPanelsFolder) {
  const PanelHandle second = session.host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  add("moving.txt");
  ASSERT_EQ(make_dir_path("dest/inner"), 0);
  ASSERT_EQ(session.host.set_directory(second, "dest/inner", 0), 1);
  session.host.panels().other.is_plugin = true;
  session.host.panels().other.directory = "\\dest\\inner";
  show_in_active_panel("moving.txt");
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    EXPECT_STREQ(items[2].Data, "\\dest\\inner");
    return 4;
  });
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(layout(), "dest/ dest/inner/ dest/inner/moving.txt ");
  EXPECT_GE(session.host.panels().other.update_requests, 1);
}

TEST_F(PanelKeysTest, F6WithSeveralSelectedMovesAllIntoAFolder) {
  for (const char* name : {"a", "b", "c", "d"}) add(name);
  show_in_active_panel("a", {"a", "b", "c"});
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    std::strcpy(items[2].Data, "newdir");
    return 4;
  });
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(layout(), "d newdir/ newdir/a newdir/b newdir/c ");
  // A move event for each entry.
  int moved = 0;
  for (const auto& message : session.ui.messages()) moved += message.lines[0] == msg(47);
  EXPECT_EQ(moved, 3);
}

TEST_F(PanelKeysTest, F6MovingAFolderTheOtherPanelShowsLiftsIt) {
  const PanelHandle second = session.host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  ASSERT_EQ(make_dir_path("src/deep"), 0);
  ASSERT_EQ(make_dir_path("dst"), 0);
  ASSERT_EQ(session.host.set_directory(second, "src/deep", 0), 1);
  show_in_active_panel("src");
  session.ui.answer_dialog([](FarDialogItem* items, int) {
    std::strcpy(items[2].Data, "dst");
    return 4;
  });
  EXPECT_EQ(key(KEY_F6), 1);
  EXPECT_EQ(layout(), "dst/ dst/src/ dst/src/deep/ ");
  // The other panel no longer shows a folder that went away.
  EXPECT_STREQ(session.host.open_plugin_info(second).CurDir, "\\");
}

}  // namespace
}  // namespace ortolan
