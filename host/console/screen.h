// The terminal as a full screen of character cells (ncursesw): starting and leaving it,
// the colours of a classic two-panel console (monochrome attributes when NO_COLOR is set or
// the terminal has no colours), and the drawing primitives the panels, boxes and dialogs
// share. Texts are UTF-8, each character in the cells text_cells.h counts.
//
// Leaving always gives the terminal back as it was: at exit, on SIGTERM, SIGHUP, SIGINT and
// on a fatal signal (which is then raised again with its default action).
#pragma once

#include <curses.h>

#include <string>
#include <vector>

#include "host/console/text_cells.h"

namespace host::console {

enum Colour {
  COLOUR_PANEL = 1,       // panel frame and items
  COLOUR_PANEL_FOLDER,    // folders
  COLOUR_PANEL_MARKED,    // selected items
  COLOUR_PANEL_CURSOR,    // the item under the cursor of the focused panel
  COLOUR_PANEL_TITLE,     // the focused panel's title
  COLOUR_PANEL_DIM,       // items the plug-in marks as system (files already on a disc)
  COLOUR_DIALOG,          // boxes and dialogs
  COLOUR_DIALOG_FOCUS,    // the focused item of a dialog
  COLOUR_DIALOG_EDIT,     // edit fields
  COLOUR_WARNING,         // warning boxes
  COLOUR_WARNING_FOCUS,
  COLOUR_KEY_NUMBER,      // the key bar's numbers
  COLOUR_KEY_LABEL,       // the key bar's labels
  COLOUR_HELP,            // the help viewer's text
  COLOUR_HELP_LINK,       // a link in it
  COLOUR_HELP_LINK_FOCUS,
  COLOUR_COUNT
};

// Starts the full screen (idempotent). Returns false with a reason in *error when standard
// input or output is no terminal ncurses can drive.
bool start_screen(std::string* error);
// Leaves the full screen and gives the terminal back (idempotent, also from a signal).
void stop_screen();
bool screen_started();

attr_t attribute(Colour colour);
int screen_width();
int screen_height();

// The smallest terminal the panels, boxes and dialogs are laid out for.
constexpr int kLeastWidth = 80;
constexpr int kLeastHeight = 25;
// Whether the terminal is smaller than that; then the console shows only draw_too_small.
bool screen_too_small();
// Clears the screen and says that the terminal is too small and what it needs; `lines`
// (a progress box's) follow below as far as they fit.
void draw_too_small(const std::vector<std::string>& lines = {});

// Writes `text` at row y, column x, cut to `cells` and padded with spaces to it.
void put_text(int y, int x, const std::string& text, int cells, attr_t attr);
// Fills the rectangle with spaces.
void fill(int y, int x, int height, int width, attr_t attr);
// A frame of single or double lines around the rectangle.
void draw_frame(int y, int x, int height, int width, bool double_line, attr_t attr);
// A single horizontal line from x over `width` cells, joined to a frame at both ends when
// `joined` (double: a double-line frame).
void draw_separator(int y, int x, int width, bool joined, bool double_frame, attr_t attr);

// What lies under boxes and dialogs (the panels), drawn anew when the terminal changes
// size while one is up. Unset: the screen is cleared.
void set_background(void (*draw)(void* context), void* context);
// Clears the screen and draws the background.
void redraw_background();

// A label with its hot-key marker ('&' before a letter) removed; *hot gets the index of
// the marked letter in the result, or -1.
std::string label_text(const std::string& label, int* hot);

}  // namespace host::console
