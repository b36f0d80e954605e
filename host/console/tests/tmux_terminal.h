// A real terminal for end-to-end tests of the console: a tmux server of the test's own
// (a private socket, nothing else touched) running one program in a window of a fixed
// size, typed into with send-keys and read with capture-pane.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace console_test {

// Whether tmux can be run here.
bool tmux_available();

// Checks `condition` every 50 ms until it holds (true) or `seconds` have passed (false).
bool wait_until(const std::function<bool()>& condition, double seconds = 10);

class TmuxTerminal {
 public:
  // Starts `command` (a shell command line) in `folder` in a width x height window.
  TmuxTerminal(const std::string& command, const std::string& folder, int width, int height);
  ~TmuxTerminal();  // ends the server and everything in it
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Keys in tmux's names ("F5", "Tab", "C-g", "M-f", "Enter", "Escape").
  void keys(const std::vector<std::string>& names);
  // Text typed as it is.
  void type(const std::string& text);
  void resize(int width, int height);

  // The screen as text, one line a row.
  std::string screen() const;
  // The same with the terminal's attribute sequences (colours, reverse, ...).
  std::string screen_with_attributes() const;
  // Waits (up to `seconds`) until the screen holds `text`; true when it did.
  bool wait_for(const std::string& text, double seconds = 10) const;
  // Waits until the screen no longer holds `text`.
  bool wait_for_gone(const std::string& text, double seconds = 10) const;
  // The process id of the window's program (the shell when the command is one).
  int program_pid() const;
  // Waits until the program in the window has ended.
  bool wait_for_exit(double seconds = 10) const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
};

}  // namespace console_test
