// Calls into the host's services through the copy of its start-up record. Before the host
// has handed its record over (or if it lacks a service) every call is answered as the
// host would answer a cancelled box: an empty text, -1, no screen.
#pragma once

#include <cstdint>

#include "api/host_api.h"

namespace ortolan {

// Message `id` of the language file; never null.
const char* get_msg(int id);

// A message box: `lines` holds the title, the body and the buttons (the last
// `button_count` lines). Returns the button chosen (0 = first) or -1 for Esc.
int show_message(unsigned flags, const char* help_topic, const char* const* lines,
                 int line_count, int button_count);

// A dialog of `width` x `height` cells centred on the screen. Returns the index of the item
// that closed it, or -1 for Esc.
int run_dialog(int width, int height, const char* help_topic, FarDialogItem* items,
               int item_count);

// A Control command for the active panel.
int panel_control(int command, void* param);

// Saves the whole console; null when the host cannot.
ScreenHandle save_whole_screen();

// Draws a saved screen back and spends its handle; null is ignored.
void restore_saved_screen(ScreenHandle screen);

int open_viewer(const char* path);

// How many times the plug-in has drawn over or restored the screen through the calls
// above: a box redrawn with the same contents and no change in between shows nothing new.
uint64_t screen_changes();
int open_editor(const char* path);

}  // namespace ortolan
