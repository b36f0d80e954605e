// The dialog that chooses a recorder and sets one option, as the erase and the new-layout
// dialogs do: a double box with its title, a line for each recorder, a check box, OK and
// Cancel.
#pragma once

#include <optional>

#include "api/host_api.h"

namespace ortolan {

constexpr int RECORDER_CHOICE_ITEMS = 8;
constexpr int RECORDER_CHOICE_WIDTH = 42;
constexpr int RECORDER_CHOICE_HEIGHT = 13;

enum RecorderChoiceItem : int {
  RECORDER_CHOICE_CONFIRM = 1,
  RECORDER_CHOICE_CANCEL = 2,
  RECORDER_CHOICE_FIRST_RECORDER = 3,  // recorder lines 3..6
  RECORDER_CHOICE_OPTION = 7,
};

// What tells one such dialog from another.
struct RecorderChoiceDialog {
  int title;               // message number of the box's title
  int option;              // message number of the check box
  const char* help_topic;
};

// Builds the items: the recorder numbered `remembered` selected and focused (none when it
// is not listed any more), the check box ticked when `option_ticked`, OK the default.
void build_recorder_choice(const RecorderChoiceDialog& dialog, int remembered,
                           bool option_ticked, FarDialogItem items[RECORDER_CHOICE_ITEMS]);

// The answers of a confirmed dialog.
struct RecorderChoice {
  int recorders;  // how many recorders were listed
  int chosen;     // the chosen recorder's line; `recorders` when none was chosen
  bool option;    // the check box
};

// Builds and runs the dialog; nothing when it was not confirmed.
std::optional<RecorderChoice> ask_recorder_choice(const RecorderChoiceDialog& dialog,
                                                  int remembered, bool option_ticked);

}  // namespace ortolan
