// The two dialogs that choose a recorder, erase and new layout: each its own title, check
// box, help topic and setting, on the one shared table of items.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "ui/erase_dialog.h"
#include "ui/new_layout_dialog.h"

namespace ortolan {
namespace {

struct ChoiceCase {
  const char* name;
  void (*run)();
  const char* help_topic;
  int title;
  int option;
  int Settings::*ticked;  // the setting the check box shows; the other dialog's is clear
  int Settings::*clear;
};

TEST(RecorderChoiceDialogs, EachShowsItsOwnTitleCheckBoxAndSetting) {
  const ChoiceCase cases[] = {
      {"Erase", erase_dialog, "EraseDlg", 71, 72, &Settings::full_blank,
       &Settings::continue_session},
      {"NewLayout", start_new_layout, "NewDlg", 78, 88, &Settings::continue_session,
       &Settings::full_blank},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::PluginSession session;
    session.attach(test_support::in_process_entry_points());
    settings.*c.ticked = 1;
    settings.*c.clear = 0;
    session.ui.answer_dialog(RECORDER_CHOICE_CANCEL);
    c.run();
    ASSERT_EQ(session.ui.dialogs().size(), 1u);
    const host::DialogSnapshot& shown = session.ui.dialogs()[0];
    EXPECT_EQ(shown.help_topic, c.help_topic);
    ASSERT_EQ(shown.items.size(), size_t{RECORDER_CHOICE_ITEMS});
    EXPECT_EQ(shown.items[0].Type, ITEM_DOUBLE_BOX);
    EXPECT_EQ(shown.items[0].Data, session.msg(c.title));
    EXPECT_EQ(shown.items[RECORDER_CHOICE_CONFIRM].Data, session.msg(19));
    EXPECT_EQ(shown.items[RECORDER_CHOICE_CONFIRM].DefaultButton, 1);
    EXPECT_EQ(shown.items[RECORDER_CHOICE_CANCEL].Data, session.msg(20));
    EXPECT_EQ(shown.items[RECORDER_CHOICE_OPTION].Type, ITEM_CHECK_BOX);
    EXPECT_EQ(shown.items[RECORDER_CHOICE_OPTION].Data, session.msg(c.option));
    EXPECT_EQ(shown.items[RECORDER_CHOICE_OPTION].Selected, 1);
    EXPECT_TRUE(session.ui.unexpected().empty());
  }
}

}  // namespace
}  // namespace ortolan
