#include "host/console/screen.h"

#include "host/console/keypad.h"
#include "host/console/plugin_terminal.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace host::console {
namespace {

volatile sig_atomic_t started = 0;
bool monochrome = false;
bool handlers_installed = false;

// The signals after which the terminal must be given back before the process goes.
constexpr int kLeavingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void leave_on_signal(int signal_number) {
  stop_screen();
  // Default action again (set by SA_RESETHAND), so the process ends as the signal says.
  raise(signal_number);
}

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  atexit(stop_screen);
  struct sigaction action {};
  action.sa_handler = leave_on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal_number : kLeavingSignals) sigaction(signal_number, &action, nullptr);
  for (int signal_number : kFatalSignals) sigaction(signal_number, &action, nullptr);
}

struct Pair {
  short foreground, background;
  attr_t extra;       // with colours
  attr_t monochrome;  // without
};

// Index by Colour.
const Pair kPairs[COLOUR_COUNT] = {
    {0, 0, 0, 0},
    {COLOR_CYAN, COLOR_BLUE, 0, A_NORMAL},                // PANEL
    {COLOR_WHITE, COLOR_BLUE, A_BOLD, A_BOLD},            // PANEL_FOLDER
    {COLOR_YELLOW, COLOR_BLUE, A_BOLD, A_UNDERLINE},      // PANEL_MARKED
    {COLOR_BLACK, COLOR_CYAN, 0, A_REVERSE},              // PANEL_CURSOR
    {COLOR_BLACK, COLOR_CYAN, 0, A_REVERSE},              // PANEL_TITLE
    {COLOR_BLUE, COLOR_BLUE, A_BOLD, A_DIM},              // PANEL_DIM
    {COLOR_BLACK, COLOR_WHITE, 0, A_NORMAL},              // DIALOG
    {COLOR_WHITE, COLOR_BLACK, A_BOLD, A_REVERSE},        // DIALOG_FOCUS
    {COLOR_BLACK, COLOR_CYAN, 0, A_UNDERLINE},            // DIALOG_EDIT
    {COLOR_WHITE, COLOR_RED, A_BOLD, A_BOLD},             // WARNING
    {COLOR_BLACK, COLOR_WHITE, 0, A_REVERSE},             // WARNING_FOCUS
    {COLOR_WHITE, COLOR_BLACK, 0, A_NORMAL},              // KEY_NUMBER
    {COLOR_BLACK, COLOR_CYAN, 0, A_REVERSE},              // KEY_LABEL
    {COLOR_BLACK, COLOR_CYAN, 0, A_NORMAL},               // HELP
    {COLOR_YELLOW, COLOR_CYAN, A_BOLD, A_UNDERLINE},      // HELP_LINK
    {COLOR_WHITE, COLOR_BLACK, A_BOLD, A_REVERSE},        // HELP_LINK_FOCUS
};

}  // namespace

bool start_screen(std::string* error) {
  if (started) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "the console needs a terminal on standard input and output";
    return false;
  }
  std::setlocale(LC_ALL, "");
  // A lone Esc is a key of its own: wait only briefly for the rest of an escape sequence.
  set_escdelay(25);
  const int terminal = divert_standard_input(error);
  FILE* input = terminal >= 0 ? fdopen(terminal, "r") : nullptr;
  if (input == nullptr) {
    restore_standard_input();
    if (error->empty()) *error = "cannot read the terminal";
    return false;
  }
  if (newterm(nullptr, stdout, input) == nullptr) {
    restore_standard_input();
    const char* term = getenv("TERM");
    *error = std::string("cannot drive the terminal (TERM=") + (term ? term : "") + ")";
    return false;
  }
  install_handlers();
  started = 1;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  learn_keypad_keys();
  curs_set(0);
  const char* no_colour = getenv("NO_COLOR");
  monochrome = (no_colour != nullptr && no_colour[0] != '\0') || !has_colors();
  if (!monochrome) {
    start_color();
    for (int colour = 1; colour < COLOUR_COUNT; ++colour) {
      init_pair(static_cast<short>(colour), kPairs[colour].foreground, kPairs[colour].background);
    }
  }
  return true;
}

void stop_screen() {
  if (!started) return;
  started = 0;
  endwin();
  restore_standard_input();
}

bool screen_started() { return started != 0; }

namespace {
void (*background_draw)(void*) = nullptr;
void* background_context = nullptr;
}  // namespace

void set_background(void (*draw)(void* context), void* context) {
  background_draw = draw;
  background_context = context;
}

void redraw_background() {
  clear();
  if (background_draw != nullptr) background_draw(background_context);
}

attr_t attribute(Colour colour) {
  if (monochrome) return kPairs[colour].monochrome;
  return static_cast<attr_t>(COLOR_PAIR(colour)) | kPairs[colour].extra;
}

int screen_width() { return COLS; }
int screen_height() { return LINES; }

bool screen_too_small() { return COLS < kLeastWidth || LINES < kLeastHeight; }

void draw_too_small(const std::vector<std::string>& lines) {
  erase();
  std::vector<std::string> note = wrap_text(
      "The terminal is too small: " + std::to_string(COLS) + "\u00d7" + std::to_string(LINES) +
          ". The console needs " + std::to_string(kLeastWidth) + "\u00d7" +
          std::to_string(kLeastHeight) + " or more.",
      COLS);
  note.emplace_back();
  for (const std::string& line : lines) {
    for (std::string& piece : wrap_text(line, COLS)) note.push_back(std::move(piece));
  }
  for (int row = 0; row < LINES && row < static_cast<int>(note.size()); ++row) {
    put_text(row, 0, note[static_cast<size_t>(row)], COLS, A_NORMAL);
  }
  refresh();
}

void put_text(int y, int x, const std::string& text, int cells, attr_t attr) {
  if (cells <= 0 || y < 0 || y >= LINES) return;
  // Controls (which would move the terminal's cursor) and characters of unknown width are
  // drawn as '?': what is drawn takes exactly the cells counted.
  const std::string cut = cut_text(text, cells);
  std::wstring shown = drawn_characters(cut);
  shown.append(static_cast<size_t>(cells - text_cells(cut)), L' ');
  attrset(attr);
  mvaddnwstr(y, x, shown.c_str(), static_cast<int>(shown.size()));
  attrset(A_NORMAL);
}

void fill(int y, int x, int height, int width, attr_t attr) {
  for (int row = 0; row < height; ++row) put_text(y + row, x, "", width, attr);
}

void draw_frame(int y, int x, int height, int width, bool double_line, attr_t attr) {
  if (height < 2 || width < 2) return;
  const char* h = double_line ? "\u2550" : "\u2500";
  const char* v = double_line ? "\u2551" : "\u2502";
  std::string top = double_line ? "\u2554" : "\u250c";
  std::string bottom = double_line ? "\u255a" : "\u2514";
  for (int i = 0; i < width - 2; ++i) {
    top += h;
    bottom += h;
  }
  top += double_line ? "\u2557" : "\u2510";
  bottom += double_line ? "\u255d" : "\u2518";
  attrset(attr);
  mvaddstr(y, x, top.c_str());
  for (int row = 1; row < height - 1; ++row) {
    mvaddstr(y + row, x, v);
    mvaddstr(y + row, x + width - 1, v);
  }
  mvaddstr(y + height - 1, x, bottom.c_str());
  attrset(A_NORMAL);
}

void draw_separator(int y, int x, int width, bool joined, bool double_frame, attr_t attr) {
  if (width < 2) return;
  std::string line = joined ? (double_frame ? "\u255f" : "\u251c") : "\u2500";
  for (int i = 0; i < width - 2; ++i) line += "\u2500";
  line += joined ? (double_frame ? "\u2562" : "\u2524") : "\u2500";
  attrset(attr);
  mvaddstr(y, x, line.c_str());
  attrset(A_NORMAL);
}

std::string label_text(const std::string& label, int* hot) {
  std::string text;
  *hot = -1;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size() && *hot < 0) {
      *hot = text_cells(text);
      continue;
    }
    text += label[i];
  }
  return text;
}

}  // namespace host::console
