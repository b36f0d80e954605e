// The scripted front end: it records what the plug-in shows, answers from the script, and
// keeps a model of the screen that SaveScreen/RestoreScreen work on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/scripted/scripted_front_end.h"

namespace host {
namespace {

MessageBox box(std::vector<std::string> lines, int buttons) {
  MessageBox result;
  result.lines = std::move(lines);
  result.button_count = buttons;
  return result;
}

std::vector<std::string> titles(const std::vector<MessageBox>& boxes) {
  std::vector<std::string> result;
  for (const MessageBox& b : boxes) result.push_back(b.title());
  return result;
}

TEST(ScriptedFrontEnd, AnswersBoxesInOrderAndRecordsThem) {
  ScriptedFrontEnd front;
  front.answer_message(1);
  front.answer_message(-1);
  EXPECT_EQ(front.message(box({"First", "Yes", "No"}, 2)), 1);
  EXPECT_EQ(front.message(box({"Second", "line", "OK", "Cancel"}, 2)), -1);
  EXPECT_EQ(titles(front.messages()), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(front.messages()[1].body(), std::vector<std::string>{"line"});
  EXPECT_TRUE(front.screen().empty());  // boxes with buttons close when answered
  EXPECT_EQ(front.pending_answers(), 0u);
  EXPECT_TRUE(front.unexpected().empty());
}

TEST(ScriptedFrontEnd, BoxesWithoutButtonsStayOnScreen) {
  ScriptedFrontEnd front;
  EXPECT_EQ(front.message(box({"Reading", "10%"}, 0)), 0);
  EXPECT_EQ(front.message(box({"Reading", "20%"}, 0)), 0);
  EXPECT_EQ(front.screen().size(), 2u);
  EXPECT_EQ(front.messages().size(), 2u);
  EXPECT_TRUE(front.unexpected().empty());
}

TEST(ScriptedFrontEnd, ReportsWhatTheScriptDidNotForesee) {
  ScriptedFrontEnd front;
  EXPECT_EQ(front.message(box({"Unasked", "OK", "Cancel"}, 2)), -1);
  front.answer_message(2);  // there is no third button
  EXPECT_EQ(front.message(box({"Two", "OK", "Cancel"}, 2)), -1);
  FarDialogItem item{};
  std::strcpy(item.Data, "Options");
  DialogRequest request;
  request.items = &item;
  request.item_count = 1;
  EXPECT_EQ(front.dialog(request), -1);
  front.answer_message(0);
  front.answer_dialog(0);

  const std::vector<std::string>& unexpected = front.unexpected();
  ASSERT_EQ(unexpected.size(), 5u);
  EXPECT_NE(unexpected[0].find("\"Unasked\" found no answer"), std::string::npos);
  EXPECT_NE(unexpected[1].find("answer 2 names no button"), std::string::npos);
  EXPECT_NE(unexpected[2].find("dialog \"Options\" found no answer"), std::string::npos);
  EXPECT_NE(unexpected[3].find("1 message answer(s) never used"), std::string::npos);
  EXPECT_NE(unexpected[4].find("1 dialog answer(s) never used"), std::string::npos);
}

TEST(ScriptedFrontEnd, DialogIsSnapshotBeforeTheAnswerEditsIt) {
  ScriptedFrontEnd front;
  FarDialogItem items[3] = {};
  items[0].Type = ITEM_DOUBLE_BOX;
  std::strcpy(items[0].Data, "Write");
  items[1].Type = ITEM_EDIT;
  std::strcpy(items[1].Data, "old");
  items[2].Type = ITEM_BUTTON;
  front.answer_dialog([](FarDialogItem* edit, int count) {
    EXPECT_EQ(count, 3);
    std::strcpy(edit[1].Data, "new");
    return 2;
  });
  DialogRequest request{-1, -1, 50, 10, "WriteDlg", items, 3};
  EXPECT_EQ(front.dialog(request), 2);
  EXPECT_STREQ(items[1].Data, "new");
  ASSERT_EQ(front.dialogs().size(), 1u);
  EXPECT_STREQ(front.dialogs()[0].items[1].Data, "old");
  EXPECT_EQ(front.dialogs()[0].help_topic, "WriteDlg");
  EXPECT_EQ(front.dialogs()[0].x2, 50);
  EXPECT_TRUE(front.unexpected().empty());
}

TEST(ScriptedFrontEnd, RestoreBringsBackTheScreenAsSaved) {
  ScriptedFrontEnd front;
  front.message(box({"Base"}, 0));
  ScreenHandle outer = front.save_screen();
  front.message(box({"Outer progress"}, 0));
  ScreenHandle inner = front.save_screen();
  front.message(box({"Inner progress"}, 0));
  EXPECT_EQ(titles(front.screen()),
            (std::vector<std::string>{"Base", "Outer progress", "Inner progress"}));

  front.restore_screen(inner);
  EXPECT_EQ(titles(front.screen()), (std::vector<std::string>{"Base", "Outer progress"}));
  front.restore_screen(outer);
  EXPECT_EQ(titles(front.screen()), std::vector<std::string>{"Base"});
  EXPECT_TRUE(front.unexpected().empty());

  front.restore_screen(inner);  // spent
  front.restore_screen(reinterpret_cast<ScreenHandle>(static_cast<uintptr_t>(99)));
  EXPECT_EQ(front.unexpected().size(), 2u);
  EXPECT_EQ(titles(front.screen()), std::vector<std::string>{"Base"});
}

TEST(ScriptedFrontEnd, RecordsEventsInOrder) {
  ScriptedFrontEnd front;
  ScreenHandle saved = front.save_screen();
  front.message(box({"Progress"}, 0));
  EXPECT_EQ(front.view("/tmp/a b", true), 1);
  EXPECT_EQ(front.edit("/tmp/c"), 1);
  front.restore_screen(saved);

  using Event = ScriptedFrontEnd::Event;
  const std::vector<Event>& events = front.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, Event::SAVE_SCREEN);
  EXPECT_EQ(events[1].kind, Event::MESSAGE);
  EXPECT_EQ(events[1].index, 0u);
  EXPECT_EQ(events[2].kind, Event::VIEW);
  EXPECT_EQ(events[2].path, "/tmp/a b");
  EXPECT_TRUE(events[2].modal);
  EXPECT_EQ(events[3].kind, Event::EDIT);
  EXPECT_EQ(events[4].kind, Event::RESTORE_SCREEN);
  EXPECT_EQ(events[4].index, events[0].index);
}

TEST(ScriptedFrontEnd, ClearForgetsTheRecordButKeepsTheScreen) {
  ScriptedFrontEnd front;
  front.message(box({"Base"}, 0));
  ScreenHandle saved = front.save_screen();
  front.message(box({"Progress"}, 0));
  front.answer_message(0);
  front.clear();
  EXPECT_TRUE(front.messages().empty());
  EXPECT_TRUE(front.events().empty());
  EXPECT_EQ(front.pending_answers(), 0u);
  EXPECT_EQ(front.screen().size(), 2u);
  front.restore_screen(saved);
  EXPECT_EQ(titles(front.screen()), std::vector<std::string>{"Base"});
  EXPECT_TRUE(front.unexpected().empty());
}

}  // namespace
}  // namespace host
