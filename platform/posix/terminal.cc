// Terminals: isatty and the window size of a descriptor, and /dev/tty for questions.
#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Reads one line from `fd`, without its end; no value at the end of input before any text.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char c;
  for (;;) {
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

bool same_terminal(int a, int b) {
  struct stat x {
  }, y{};
  return isatty(a) && isatty(b) && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

int open_terminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace

bool stream_is_terminal(StandardStream stream) { return isatty(stream) == 1; }

int terminal_width(StandardStream stream) {
  winsize size{};
  if (ioctl(stream, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

bool enable_terminal_sequences(StandardStream stream) { return isatty(stream) == 1; }

bool terminal_available() {
  const int probe = open_terminal();
  if (probe < 0) return false;
  close(probe);
  return true;
}

std::optional<std::string> terminal_ask(const std::string& context, const std::string& prompt) {
  const int tty = open_terminal();
  if (tty < 0) return std::nullopt;
  if (!same_terminal(tty, STDERR_FILENO)) write_all(tty, context);
  write_all(tty, prompt);
  std::optional<std::string> line = read_line(tty);
  close(tty);
  return line;
}

}  // namespace platform
