// The configuration dialog through the module boundary: what it shows for the stored
// settings, what it stores for the answers, and that cancelling changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "tests/support/plugin_session.h"

namespace {

using test_support::PluginSession;

constexpr int ITEMS = 35;

// Stores settings values straight into the registry, as an earlier run would have.
void store_number(const char* name, int32_t value) {
  bool created = false;
  platform::RegistryKey* key = platform::registry_open("Software\\Ortolan Plugin", &created);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(platform::registry_set(key, name, platform::REGISTRY_NUMBER, &value, 4));
  ASSERT_TRUE(platform::registry_close(key));
}

int32_t stored_number(const char* name) {
  bool created = false;
  platform::RegistryKey* key = platform::registry_open("Software\\Ortolan Plugin", &created);
  int32_t value = -99999;
  if (key != nullptr) {
    platform::registry_get(key, name, &value, sizeof value);
    platform::registry_close(key);
  }
  return value;
}

std::string stored_text(const char* name) {
  bool created = false;
  platform::RegistryKey* key = platform::registry_open("Software\\Ortolan Plugin", &created);
  char value[256] = "<missing>";
  if (key != nullptr) {
    platform::registry_get(key, name, value, sizeof value);
    platform::registry_close(key);
  }
  return value;
}

// Which item of a radio group of `count` starting at `first` is selected; -1 for none,
// -2 for more than one.
int selected_in(const std::vector<FarDialogItem>& items, int first, int count) {
  int found = -1;
  for (int i = first; i < first + count; ++i) {
    if (items[i].Selected != 0) found = found == -1 ? i : -2;
  }
  return found;
}

TEST(ConfigureTest, ShowsTheDialogAsLaidOut) {
  PluginSession session;
  session.load_module();
  session.ui.answer_dialog(-1);
  EXPECT_EQ(session.host.configure(0), 0);
  ASSERT_EQ(session.ui.dialogs().size(), 1u);
  const host::DialogSnapshot& dialog = session.ui.dialogs()[0];
  EXPECT_EQ(dialog.help_topic, "ConfigDlg");
  EXPECT_EQ(dialog.x1, -1);
  EXPECT_EQ(dialog.y1, -1);
  EXPECT_EQ(dialog.x2, 60);
  EXPECT_EQ(dialog.y2, 20);
  ASSERT_EQ(dialog.items.size(), static_cast<size_t>(ITEMS));
  const auto& items = dialog.items;

  // Types and geometry of every item.
  const int layout[ITEMS][5] = {
      {3, 3, 1, 56, 18},   {0, 5, 2, 38, 2},    {9, 5, 3, 21, 3},    {9, 24, 3, 36, 3},
      {9, 37, 3, 55, 3},   {0, 3, 4, 40, 4},    {0, 5, 5, 25, 5},    {9, 5, 6, 25, 6},
      {9, 5, 7, 25, 7},    {9, 5, 8, 25, 8},    {9, 5, 9, 25, 9},    {0, 37, 5, 55, 5},
      {9, 37, 6, 55, 6},   {9, 37, 7, 55, 7},   {9, 37, 8, 55, 8},   {9, 37, 9, 55, 9},
      {0, 5, 10, 25, 10},  {6, 37, 10, 45, 10}, {0, 3, 11, 40, 11},  {0, 5, 12, 20, 12},
      {8, 33, 12, 43, 12}, {8, 44, 12, 53, 12}, {6, 54, 12, 54, 12}, {0, 5, 13, 20, 13},
      {8, 33, 13, 43, 13}, {8, 44, 13, 53, 13}, {6, 54, 13, 54, 13}, {0, 5, 14, 20, 14},
      {8, 33, 14, 43, 14}, {8, 44, 14, 53, 14}, {6, 54, 14, 54, 14}, {7, 11, 17, 16, 17},
      {7, 25, 17, 30, 17}, {0, 3, 16, 40, 16},  {8, 5, 15, 45, 15},
  };
  for (int i = 0; i < ITEMS; ++i) {
    EXPECT_EQ(items[i].Type, layout[i][0]) << "item " << i;
    EXPECT_EQ(items[i].X1, layout[i][1]) << "item " << i;
    EXPECT_EQ(items[i].Y1, layout[i][2]) << "item " << i;
    EXPECT_EQ(items[i].X2, layout[i][3]) << "item " << i;
    EXPECT_EQ(items[i].Y2, layout[i][4]) << "item " << i;
  }
  // Texts: messages, the literal modifier labels and the values.
  const std::pair<int, int> messages[] = {{0, 27},  {1, 28},  {2, 29},  {3, 31},  {4, 32},
                                          {6, 33},  {7, 34},  {8, 35},  {9, 36},  {10, 37},
                                          {11, 38}, {12, 34}, {13, 35}, {14, 36}, {15, 37},
                                          {16, 39}, {19, 40}, {23, 41}, {27, 42}, {31, 19},
                                          {32, 20}, {34, 114}};
  for (const auto& [item, message] : messages) {
    EXPECT_EQ(items[item].Data, session.msg(message)) << "item " << item;
  }
  for (int item : {20, 24, 28}) EXPECT_STREQ(items[item].Data, "Ctrl +");
  for (int item : {21, 25, 29}) EXPECT_STREQ(items[item].Data, "Alt +");
  EXPECT_STREQ(items[17].Data, "2048");
  EXPECT_STREQ(items[22].Data, "E");
  EXPECT_STREQ(items[26].Data, "N");
  EXPECT_STREQ(items[30].Data, "G");
  for (int item : {5, 18, 33}) EXPECT_EQ(items[item].Flags, 0x10000u) << "item " << item;
  for (int item : {2, 7, 12}) EXPECT_EQ(items[item].Flags, 0x400u) << "item " << item;
  EXPECT_EQ(items[31].DefaultButton, 1);
  // Defaults: normal class (with the focus), normal thread priorities, Ctrl without Alt.
  EXPECT_EQ(selected_in(items, 2, 3), 2);
  EXPECT_EQ(selected_in(items, 7, 4), 7);
  EXPECT_EQ(selected_in(items, 12, 4), 12);
  for (int i = 0; i < ITEMS; ++i) EXPECT_EQ(items[i].Focus, i == 2 ? 1 : 0) << "item " << i;
  for (int item : {20, 24, 28, 34}) EXPECT_EQ(items[item].Selected, 1);
  for (int item : {21, 25, 29}) EXPECT_EQ(items[item].Selected, 0);
}

struct PreselectCase {
  int32_t priority_class, data_supply_priority, write_priority;
  int class_item, producer_item, writer_item;
};

class ConfigurePreselectTest : public ::testing::TestWithParam<PreselectCase> {};

TEST_P(ConfigurePreselectTest, OpensOnTheStoredChoices) {
  const PreselectCase& c = GetParam();
  PluginSession session;
  store_number("priority_class", c.priority_class);
  store_number("data_supply_priority", c.data_supply_priority);
  store_number("write_priority", c.write_priority);
  session.load_module();
  session.ui.answer_dialog(31);  // confirm unchanged
  EXPECT_EQ(session.host.configure(0), 1);
  const auto& items = session.ui.dialogs().at(0).items;
  EXPECT_EQ(selected_in(items, 2, 3), c.class_item);
  EXPECT_EQ(items[c.class_item].Focus, 1);
  EXPECT_EQ(selected_in(items, 7, 4), c.producer_item);
  EXPECT_EQ(selected_in(items, 12, 4), c.writer_item);
  // Confirmed unchanged: values outside the choices are stored as the choice shown.
  const int32_t class_values[] = {32, 128, 256};
  const int32_t thread_values[] = {0, 1, 2, 15};
  EXPECT_EQ(stored_number("priority_class"), class_values[c.class_item - 2]);
  EXPECT_EQ(stored_number("data_supply_priority"), thread_values[c.producer_item - 7]);
  EXPECT_EQ(stored_number("write_priority"), thread_values[c.writer_item - 12]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurePreselectTest,
                         ::testing::Values(PreselectCase{128, 1, 2, 3, 8, 14},
                                           PreselectCase{256, 15, 15, 4, 10, 15},
                                           PreselectCase{64, 7, -3, 2, 7, 12},
                                           PreselectCase{32, 2, 1, 2, 9, 13}),
                         [](const auto& info) { return "Stored" + std::to_string(info.index); });

TEST(ConfigureTest, StoresTheAnswers) {
  PluginSession session;
  session.load_module();
  session.ui.answer_dialog([](FarDialogItem* items, int count) {
    EXPECT_EQ(count, ITEMS);
    items[2].Selected = 0;   // high class
    items[3].Selected = 1;
    items[7].Selected = 0;   // producer time-critical
    items[10].Selected = 1;
    items[12].Selected = 0;  // writer highest
    items[14].Selected = 1;
    std::strcpy(items[17].Data, "4096");
    items[20].Selected = 0;  // erase: Alt+b
    items[21].Selected = 1;
    std::strcpy(items[22].Data, "b");
    items[25].Selected = 1;  // new layout: Ctrl+Alt+N
    std::strcpy(items[30].Data, "");  // write: no letter
    items[34].Selected = 0;  // no Rock Ridge
    return 31;
  });
  EXPECT_EQ(session.host.configure(0), 1);
  EXPECT_EQ(stored_number("rock_ridge"), 0);
  EXPECT_EQ(stored_number("priority_class"), 128);
  EXPECT_EQ(stored_number("data_supply_priority"), 15);
  EXPECT_EQ(stored_number("write_priority"), 2);
  EXPECT_EQ(stored_number("buf_size"), 4096 * 1024);
  EXPECT_EQ(stored_number("blank_ctrl"), 0);
  EXPECT_EQ(stored_number("blank_alt"), 1);
  EXPECT_EQ(stored_text("blank_letter"), "B");  // upper-cased
  EXPECT_EQ(stored_number("new_ctrl"), 1);
  EXPECT_EQ(stored_number("new_alt"), 1);
  EXPECT_EQ(stored_text("new_letter"), "N");
  EXPECT_EQ(stored_text("write_letter"), "");

  // The next run of the dialog shows what was stored.
  session.ui.answer_dialog(-1);
  session.host.configure(0);
  const auto& items = session.ui.dialogs().at(1).items;
  EXPECT_STREQ(items[17].Data, "4096");
  EXPECT_EQ(selected_in(items, 2, 3), 3);
  EXPECT_STREQ(items[22].Data, "B");
  EXPECT_EQ(items[34].Selected, 0);
}

TEST(ConfigureTest, BufferSizeTextIsReadAsKibibytes) {
  const struct {
    const char* text;
    int32_t stored;
  } cases[] = {
      {"2048", 2097152},
      {"32", 32768},
      {"12abc", 12288},
      {"abc", 0},            // no leading digits
      {"", 0},
      {"-5", -5120},         // a sign is taken, the ring later raises what is too small
      {"+7", 7168},
      {"999999999", 2147482624},  // beyond the setting's range: the largest it holds
      {"-999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    PluginSession session;
    session.load_module();
    session.ui.answer_dialog([&](FarDialogItem* items, int) {
      std::strcpy(items[17].Data, c.text);
      return 31;
    });
    EXPECT_EQ(session.host.configure(0), 1);
    EXPECT_EQ(stored_number("buf_size"), c.stored) << '"' << c.text << '"';
  }
}

TEST(ConfigureTest, SizeNotInWholeKibibytesIsShownAndStoredTruncated) {
  PluginSession session;
  store_number("buf_size", 100000);
  session.load_module();
  session.ui.answer_dialog(31);
  session.host.configure(0);
  EXPECT_STREQ(session.ui.dialogs().at(0).items[17].Data, "97");
  EXPECT_EQ(stored_number("buf_size"), 97 * 1024);
}

TEST(ConfigureTest, CancelChangesNothing) {
  for (int closing_item : {-1, 32, 0, 17}) {
    PluginSession session;
    session.load_module();
    const auto before = test_support::read_file(session.settings_file());
    session.ui.answer_dialog([&](FarDialogItem* items, int) {
      items[2].Selected = 0;
      items[4].Selected = 1;
      std::strcpy(items[17].Data, "64");
      return closing_item;
    });
    EXPECT_EQ(session.host.configure(0), 0) << closing_item;
    EXPECT_EQ(test_support::read_file(session.settings_file()), before);
    // Nor in memory: unloading saves the settings unchanged.
    session.unload();
    EXPECT_EQ(stored_number("priority_class"), 32);
    EXPECT_EQ(stored_number("buf_size"), 2097152);
  }
}

}  // namespace
