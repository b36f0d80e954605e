#include "host/console/plugin_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::console {
namespace {

volatile sig_atomic_t real_terminal = -1;  // the person's terminal, moved off descriptor 0
int pseudo_master = -1;
int pseudo_slave = -1;

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

int divert_standard_input(std::string* error) {
  if (real_terminal >= 0) return real_terminal;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    *error = reason("cannot open a pseudo-terminal");
    return -1;
  }
  const char* name = nullptr;
  int slave = -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
      (slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    *error = reason("cannot open a pseudo-terminal");
    close(master);
    return -1;
  }
  // Raw: an Esc written to it is readable at once, as the one byte it is, never echoed.
  termios modes{};
  if (tcgetattr(slave, &modes) == 0) {
    cfmakeraw(&modes);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &modes);
  }
  const int terminal = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminal < 0 || dup2(slave, STDIN_FILENO) < 0) {
    *error = reason("cannot move the terminal off standard input");
    if (terminal >= 0) close(terminal);
    close(slave);
    close(master);
    return -1;
  }
  pseudo_master = master;
  pseudo_slave = slave;
  real_terminal = terminal;
  return terminal;
}

void restore_standard_input() {
  if (real_terminal < 0) return;
  dup2(real_terminal, STDIN_FILENO);
  real_terminal = -1;
}

void pass_esc_to_plugin() {
  if (pseudo_master < 0) return;
  const char esc = 0x1B;
  while (write(pseudo_master, &esc, 1) < 0 && errno == EINTR) {
  }
}

RealTerminalOnStandardInput::RealTerminalOnStandardInput() {
  if (real_terminal >= 0) dup2(real_terminal, STDIN_FILENO);
}

RealTerminalOnStandardInput::~RealTerminalOnStandardInput() {
  if (real_terminal >= 0 && pseudo_slave >= 0) dup2(pseudo_slave, STDIN_FILENO);
}

}  // namespace host::console
