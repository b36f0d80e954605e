// A dialog drawn from the plug-in's item records and run with the keyboard: boxes, texts
// and separators, edit lines (the fixed-width edit with its mask: '9' takes a digit), check
// boxes, radio groups (a group starts at a radio button with the group flag), buttons and
// the default button.
//
// Keys: Tab / Shift+Tab and Up / Down move the focus; Left / Right, Home / End, Del and
// Backspace edit; Space toggles or presses; Enter presses the focused button, else the
// default one (else closes on the focused item); Esc cancels; F1 opens the help topic.
#pragma once

#include <functional>
#include <string>

#include "host/core/front_end.h"

namespace host::console {

// Runs the dialog on the screen and returns the index of the item that closed it, or -1
// for Esc. The items' states and texts are written back into the records in either case.
int run_dialog(const DialogRequest& request, const std::function<void(const std::string&)>& help);

}  // namespace host::console
