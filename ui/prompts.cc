#include "ui/prompts.h"

#include <cstring>
#include <string>

#include "api/host_api.h"
#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "base/text_fit.h"
#include "platform/codepage.h"
#include "ui/dialog_items.h"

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
  static constexpr DialogItemLayout LAYOUT[6] = {
      {ITEM_DOUBLE_BOX, 3, 1, 72, 6, 0, -1},          {ITEM_TEXT, 5, 2, 70, 2, 0, -1},
      {ITEM_EDIT, 5, 3, 70, 3, 0, -1},                {ITEM_TEXT, 5, 4, 70, 4, ITEM_FLAG_SEPARATOR, -1},
      {ITEM_BUTTON, 28, 5, 36, 5, 0, MSG_OK},         {ITEM_BUTTON, 40, 5, 48, 5, 0, MSG_CANCEL}};
  FarDialogItem items[6];
  lay_out_dialog(LAYOUT, 6, items);
  set_data(items[0], title);
  set_data(items[1], prompt);
  // A text the edit field cannot hold whole is not offered at all: a cut path would name
  // another place.
  if (initial.size() < sizeof items[INPUT_EDIT].Data) set_data(items[INPUT_EDIT], initial);
  items[INPUT_EDIT].Focus = 1;
  items[INPUT_OK].DefaultButton = 1;
  if (run_dialog(76, 8, help_topic, items, 6) != INPUT_OK) return false;
  items[INPUT_EDIT].Data[sizeof items[INPUT_EDIT].Data - 1] = '\0';
  // A name or path of the layout is at most 255 characters long: what is typed beyond
  // them is not taken (cut at a whole character).
  std::string text = items[INPUT_EDIT].Data;
  if (platform::oem_length(text) > INPUT_TEXT_MAX) {
    text.resize(platform::oem_offset(text, INPUT_TEXT_MAX));
  }
  *output = std::move(text);
  return true;
}

int name_prompt(const char* text, int32_t status) {
  const std::string line = fit_text(text, plugin_state.console_width * 2 / 3);
  const char* lines[] = {PLUGIN_NAME, get_msg(status), line.c_str(), get_msg(MSG_NAME_PROMPT_RENAME), get_msg(MSG_NAME_PROMPT_SKIP),
                         get_msg(MSG_NAME_PROMPT_CANCEL)};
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
  const std::string line = fit_text(text, plugin_state.console_width * 2 / 3);
  // Copying a folder that is in the layout already asks about each of its files: "skip
  // all" and "overwrite all" answer the rest of them at once.
  const char* lines[] = {PLUGIN_NAME,    get_msg(STATUS_NAME_TAKEN), line.c_str(),
                         get_msg(MSG_CLASH_OVERWRITE),  get_msg(MSG_CLASH_OVERWRITE_ALL),                get_msg(MSG_NAME_PROMPT_RENAME),
                         get_msg(MSG_NAME_PROMPT_SKIP),  get_msg(MSG_SKIP_ALL),      get_msg(MSG_NAME_PROMPT_CANCEL)};
  switch (show_message(MESSAGE_WARNING | MESSAGE_LOWER, nullptr, lines, 9, 6)) {
    case 0:
      return ANSWER_OVERWRITE;
    case 1:
      return ANSWER_OVERWRITE_ALL;
    case 2:
      return ANSWER_RENAME;
    case 3:
      return ANSWER_SKIP;
    case 4:
      return ANSWER_SKIP_ALL;
    case 5:
    case -1:
      return ANSWER_CANCEL;
    default:
      return ANSWER_OTHER;
  }
}

}  // namespace ortolan
