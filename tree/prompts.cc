#include "tree/prompts.h"

#include <cstring>
#include <string>

#include "api/host_api.h"
#include "shell/host_services.h"
#include "shell/messages.h"
#include "shell/plugin_state.h"
#include "shell/status.h"

namespace ortolan {

namespace {

enum InputItem : int { INPUT_EDIT = 2, INPUT_OK = 4 };

void set_data(FarDialogItem& item, const std::string& text) {
  const size_t length = std::min(text.size(), sizeof item.Data - 1);
  std::memcpy(item.Data, text.data(), length);
  item.Data[length] = '\0';
}

}  // namespace

bool input_dialog(const char* title, const char* prompt, const std::string& initial,
                  std::string* output, const char* help_topic) {
  FarDialogItem items[6] = {};
  const struct {
    int type, x1, y1, x2, y2;
  } layout[6] = {{ITEM_DOUBLE_BOX, 3, 1, 72, 6}, {ITEM_TEXT, 5, 2, 70, 2},
                 {ITEM_EDIT, 5, 3, 70, 3},       {ITEM_TEXT, 5, 4, 70, 4},
                 {ITEM_BUTTON, 28, 5, 36, 5},    {ITEM_BUTTON, 40, 5, 48, 5}};
  for (int i = 0; i < 6; ++i) {
    items[i].Type = layout[i].type;
    items[i].X1 = layout[i].x1;
    items[i].Y1 = layout[i].y1;
    items[i].X2 = layout[i].x2;
    items[i].Y2 = layout[i].y2;
  }
  set_data(items[0], title);
  set_data(items[1], prompt);
  // A text the edit field cannot hold whole is not offered at all: a cut path would name
  // another place.
  if (initial.size() < sizeof items[INPUT_EDIT].Data) set_data(items[INPUT_EDIT], initial);
  items[INPUT_EDIT].Focus = 1;
  items[3].Flags = ITEM_FLAG_SEPARATOR;
  set_data(items[INPUT_OK], get_msg(MSG_OK));
  items[INPUT_OK].DefaultButton = 1;
  set_data(items[5], get_msg(MSG_CANCEL));
  if (run_dialog(76, 8, help_topic, items, 6) != INPUT_OK) return false;
  items[INPUT_EDIT].Data[sizeof items[INPUT_EDIT].Data - 1] = '\0';
  *output = items[INPUT_EDIT].Data;
  return true;
}

int name_prompt(const char* text, int32_t status) {
  const std::string line = fit_text(text, console_width * 2 / 3);
  const char* lines[] = {"Ortolan", get_msg(status), line.c_str(), get_msg(80), get_msg(81),
                         get_msg(82)};
  switch (show_message(MESSAGE_WARNING | MESSAGE_LOWER, help_topic_of(status), lines, 6, 3)) {
    case 0:
      return ANSWER_RENAME;
    case 1:
      return ANSWER_SKIP;
    case 2:
    case -1:
      return ANSWER_CANCEL;
    default:
      return ANSWER_OTHER;
  }
}

int clash_prompt(const char* text) {
  const std::string line = fit_text(text, console_width * 2 / 3);
  const char* lines[] = {"Ortolan",   get_msg(STATUS_NAME_TAKEN), line.c_str(), get_msg(84),
                         get_msg(85), get_msg(80),                get_msg(81),  get_msg(82)};
  switch (show_message(MESSAGE_WARNING | MESSAGE_LOWER, nullptr, lines, 8, 5)) {
    case 0:
      return ANSWER_OVERWRITE;
    case 1:
      return ANSWER_OVERWRITE_ALL;
    case 2:
      return ANSWER_RENAME;
    case 3:
      return ANSWER_SKIP;
    case 4:
    case -1:
      return ANSWER_CANCEL;
    default:
      return ANSWER_OTHER;
  }
}

}  // namespace ortolan
