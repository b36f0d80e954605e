#include "host/interrupt_as_esc.h"

#include <pthread.h>

#include <ctime>

namespace host {
namespace {

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

bool interrupt_blocked() {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, SIGINT) == 1;
}

bool interrupt_pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

}  // namespace

InterruptAsEsc::InterruptAsEsc() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

InterruptAsEsc::~InterruptAsEsc() {
  if (interrupt_blocked() && interrupt_pending()) {
    const sigset_t set = interrupt_set();
    const timespec no_wait{0, 0};
    sigtimedwait(&set, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool InterruptAsEsc::interrupted() const {
  // The console layer lets SIGINT through once it has taken one as Esc.
  return !interrupt_blocked() || interrupt_pending();
}

TerminalQuestion InterruptAsEsc::around(TerminalQuestion ask) const {
  if (!ask) return nullptr;
  return [ask](const std::string& context, const std::string& prompt) {
    const sigset_t set = interrupt_set();
    sigset_t held;
    pthread_sigmask(SIG_UNBLOCK, &set, &held);
    std::optional<std::string> line = ask(context, prompt);
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
    return line;
  };
}

}  // namespace host
