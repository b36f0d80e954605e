// Ctrl+C as Esc on POSIX: SIGINT blocked while held. The console layer takes a pending
// SIGINT as Esc and unblocks SIGINT in its thread (see console_read_event).
#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace platform {

struct InterruptHold {
  sigset_t previous;
};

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

InterruptHold* interrupt_hold() {
  auto* hold = new InterruptHold{};
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, &hold->previous);
  return hold;
}

bool interrupt_pressed(const InterruptHold*) {
  // The console layer lets SIGINT through once it has taken one as Esc.
  return !interrupt_blocked() || interrupt_pending();
}

void interrupt_release(InterruptHold* hold) {
  if (hold == nullptr) return;
  if (interrupt_blocked() && interrupt_pending()) {
    const sigset_t set = interrupt_set();
    const timespec no_wait{0, 0};
    sigtimedwait(&set, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &hold->previous, nullptr);
  delete hold;
}

void with_interrupt_through(const std::function<void()>& action) {
  const sigset_t set = interrupt_set();
  sigset_t held;
  pthread_sigmask(SIG_UNBLOCK, &set, &held);
  action();
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

}  // namespace platform
