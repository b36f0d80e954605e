// Console: the terminal's size, and key presses decoded from the bytes a terminal sends
// (after the injected events of common/injected_events.cc). Standard input is read only
// when it is a terminal, and only as much as is there already (poll with no wait), so a
// poll for keys never blocks nor eats a pipe.
#include "platform/console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/codepage.h"
#include "platform/common/injected_events.h"

namespace platform {
namespace {

std::mutex console_lock;
std::deque<InputEvent> decoded;    // read from the terminal, not yet handed out
bool terminal_prepared = false;
termios saved_terminal{};

InputEvent key(int virtual_key, char32_t character, unsigned control_state = 0) {
  return InputEvent{INPUT_KEY, true, virtual_key, control_state, character};
}

void restore_terminal() { tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal); }

// True when standard input is a terminal that this process may read and set: one that is
// not the controlling terminal of a job control session in which we run in the background
// (there, touching it would stop the process with SIGTTIN or SIGTTOU).
bool terminal_is_ours() {
  if (!isatty(STDIN_FILENO)) return false;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Keys arrive one by one without echo; signals (Ctrl+C) keep working. Requires console_lock.
void prepare_terminal() {
  if (terminal_prepared) return;
  terminal_prepared = true;
  if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
  termios raw = saved_terminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) atexit(restore_terminal);
}

// Reads whatever the terminal has ready now and decodes it. Requires console_lock.
void read_terminal() {
  std::string bytes;
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
    unsigned char chunk[256];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
  }
  const std::vector<InputEvent> events =
      decode_terminal_input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  decoded.insert(decoded.end(), events.begin(), events.end());
}

// A Ctrl+C that the program holds back (SIGINT blocked and pending) while a plug-in polls
// for Esc. Taken as one Esc press; SIGINT is then let through again in this thread, so
// that a second Ctrl+C ends the program as usual. A signal is the one thing every copy of
// this layer in the process sees alike (the host and each module have their own).
bool take_held_interrupt() {
  sigset_t pending;
  if (sigpending(&pending) != 0 || sigismember(&pending, SIGINT) != 1) return false;
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  const timespec no_wait{0, 0};
  if (sigtimedwait(&interrupt, nullptr, &no_wait) != SIGINT) return false;
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  return true;
}

}  // namespace

ConsoleSize console_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    return ConsoleSize{size.ws_col, size.ws_row};
  }
  return ConsoleSize{80, 25};
}

bool console_read_event(InputEvent* event) {
  std::lock_guard<std::mutex> guard(console_lock);
  if (take_held_interrupt()) {
    *event = key(27, 27);
    return true;
  }
  if (take_injected_event(event)) return true;
  if (decoded.empty() && terminal_is_ours()) {
    prepare_terminal();
    read_terminal();
  }
  if (decoded.empty()) return false;
  *event = decoded.front();
  decoded.pop_front();
  return true;
}

}  // namespace platform
