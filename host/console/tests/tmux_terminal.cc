/*
 * Drives a console program inside a detached tmux session, so that a test can press keys and read
 * the screen without a real terminal. Each object has a tmux server of its own, reached by its
 * socket name, from construction until the destructor kills it. Every action and query is one tmux
 * command run through the shell, and its printed text is the only result. Since the program reacts
 * in its own time, the wait methods ask again and again until the state is seen or time runs out.
 */
#include "host/console/tests/tmux_terminal.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "tests/support/run_command.h"
#include "tests/support/run_program.h"

namespace console_test {
namespace {

// Neither a failed start nor the exit status is reported: callers get whatever text was printed,
// possibly none.
std::string run_shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once even with zero seconds.
bool wait_until(const std::function<bool()>& condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool tmux_available() { return test_support::program_on_path("tmux"); }

TmuxTerminal::TmuxTerminal(const std::string& command, const std::string& folder, int width,
                           int height) {
  static int sessions = 0;
  // The process id keeps test programs running side by side apart, and the counter separates
  // terminals within one process.
  socket_ = "ortolan-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  // remain-on-exit keeps the window (and its last screen) after the program ends.
  tmux("-f /dev/null new-session -d -s console -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " -c " + test_support::shell_quote(folder) + " " +
       test_support::shell_quote(command) + " \\; set-option -g remain-on-exit on");
}

TmuxTerminal::~TmuxTerminal() { tmux("kill-server"); }

std::string TmuxTerminal::tmux(const std::string& arguments) const {
  // The arguments go to the shell as they are, so callers must quote whatever may hold spaces or
  // special characters.
  return run_shell("LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxTerminal::keys(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    tmux("send-keys -t console " + test_support::shell_quote(name));
    // Keys sent one by one, a moment apart, as a person types: an Esc followed at once by
    // another key would read as Alt with that key.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

void TmuxTerminal::type(const std::string& text) {
  // With -l the text is sent literally: "Enter" arrives as five letters, not as the key.
  tmux("send-keys -t console -l " + test_support::shell_quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxTerminal::resize(int width, int height) {
  tmux("resize-window -t console -x " + std::to_string(width) + " -y " + std::to_string(height));
}

// One line per screen row, so a text that runs over two rows is not found by a plain search.
std::string TmuxTerminal::screen() const { return tmux("capture-pane -p -t console"); }

std::string TmuxTerminal::screen_with_attributes() const {
  return tmux("capture-pane -p -e -t console");
}

bool TmuxTerminal::wait_for(const std::string& text, double seconds) const {
  return wait_until([&] { return screen().find(text) != std::string::npos; }, seconds);
}

bool TmuxTerminal::wait_for_gone(const std::string& text, double seconds) const {
  return wait_until([&] { return screen().find(text) == std::string::npos; }, seconds);
}

// This is the process tmux started in the pane; when the command is a shell line, the console may
// be its child instead.
int TmuxTerminal::program_pid() const {
  return std::atoi(tmux("display-message -p -t console '#{pane_pid}'").c_str());
}

bool TmuxTerminal::wait_for_exit(double seconds) const {
  // The pane can still be asked after the program ends because remain-on-exit keeps it; the
  // newline is part of what tmux prints.
  return wait_until([&] { return tmux("display-message -p -t console '#{pane_dead}'") == "1\n"; },
                    seconds);
}

}  // namespace console_test
