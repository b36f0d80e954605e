// Events on eventfd descriptors. The counter is the signalled state: non-zero is signalled,
// and reading it (non-blocking) clears it. A table remembers which descriptors are our
// events and how they reset.
//
// Waiters poll without holding anything, then take `state_lock` to look again and consume.
// Every clear of a counter (an auto-reset wait, event_reset) happens under that lock, so a
// waiter that sees its events signalled under it can consume them all at once: wait-all
// takes its auto-reset events together or not at all, and two auto-reset waiters never
// both take one signal. Signals from outside only ever add, which cannot break that.
#include "platform/events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/fault_injection.h"

namespace platform {
namespace {

std::mutex state_lock;
std::unordered_map<int, bool> manual_reset_of;  // our events: descriptor -> manual reset

bool fits_descriptor(EventHandle event) { return event >= 0 && event <= INT_MAX; }

// True when `fd` is an eventfd, whoever made it: another copy of this code in another
// module (the SCSI layer) signals events created here.
bool is_eventfd(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[64];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 && std::string(target, static_cast<size_t>(length)) == "anon_inode:[eventfd]";
}

// Clears the counter. Requires state_lock. False when it was clear already.
bool consume(int fd) {
  uint64_t count = 0;
  ssize_t got;
  do {
    got = read(fd, &count, sizeof count);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof count);
}

// Readiness of every descriptor right now; false when one is no longer open.
bool poll_now(std::vector<pollfd>* fds) {
  for (pollfd& fd : *fds) fd.revents = 0;
  int rc;
  do {
    rc = poll(fds->data(), fds->size(), 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return false;
  for (const pollfd& fd : *fds) {
    if (fd.revents & (POLLNVAL | POLLERR)) return false;
  }
  return true;
}

// Blocks until one of `fds` is readable or `timeout_ms` (-1: no limit) passes. Returns 1
// when one is ready, 0 on the time-out, -1 on an error.
int poll_until(std::vector<pollfd>* fds, int timeout_ms) {
  for (pollfd& fd : *fds) fd.revents = 0;
  const int rc = poll(fds->data(), fds->size(), timeout_ms);
  if (rc < 0) return errno == EINTR ? 1 : -1;  // an interruption just looks again
  return rc > 0 ? 1 : 0;
}

}  // namespace

EventHandle event_create(bool manual_reset, bool initially_signalled) {
  if (fault_should_fail(FAULT_EVENT_CREATE)) {
    errno = EMFILE;
    return NO_EVENT;
  }
  const int fd = eventfd(initially_signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return NO_EVENT;
  std::lock_guard<std::mutex> guard(state_lock);
  manual_reset_of[fd] = manual_reset;
  return fd;
}

bool event_set(EventHandle event) {
  if (!fits_descriptor(event)) return false;
  const int fd = static_cast<int>(event);
  // The write happens under the lock so that a waiter, which takes it after waking, sees
  // everything the signaller did before (and so do thread checkers).
  std::lock_guard<std::mutex> guard(state_lock);
  if (manual_reset_of.count(fd) == 0 && !is_eventfd(fd)) return false;
  const uint64_t one = 1;
  ssize_t put;
  do {
    put = write(fd, &one, sizeof one);
  } while (put < 0 && errno == EINTR);
  // EAGAIN: the counter is at its limit, which is signalled all the same.
  return put == static_cast<ssize_t>(sizeof one) || errno == EAGAIN;
}

bool event_reset(EventHandle event) {
  if (!fits_descriptor(event)) return false;
  const int fd = static_cast<int>(event);
  std::lock_guard<std::mutex> guard(state_lock);
  if (manual_reset_of.count(fd) == 0 && !is_eventfd(fd)) return false;
  consume(fd);
  return true;
}

void event_close(EventHandle event) {
  if (!fits_descriptor(event)) return;
  const int fd = static_cast<int>(event);
  std::lock_guard<std::mutex> guard(state_lock);
  if (manual_reset_of.erase(fd) == 0) return;  // not ours: someone else's descriptor
  close(fd);
}

int event_wait(EventHandle event, int32_t timeout_ms) {
  return event_wait_many(&event, 1, false, timeout_ms);
}

int event_wait_many(const EventHandle* events, int count, bool wait_all, int32_t timeout_ms) {
  if (events == nullptr || count <= 0) return WAIT_FAILED;
  std::vector<pollfd> all(static_cast<size_t>(count));
  std::vector<bool> manual(static_cast<size_t>(count));
  {
    std::lock_guard<std::mutex> guard(state_lock);
    for (int i = 0; i < count; ++i) {
      const auto found = fits_descriptor(events[i])
                             ? manual_reset_of.find(static_cast<int>(events[i]))
                             : manual_reset_of.end();
      if (found == manual_reset_of.end()) return WAIT_FAILED;
      all[i] = pollfd{found->first, POLLIN, 0};
      manual[i] = found->second;
    }
  }
  const bool forever = timeout_ms < 0;
  const uint64_t deadline = monotonic_ms() + (forever ? 0 : static_cast<uint64_t>(timeout_ms));

  std::vector<pollfd> waiting;  // what to block on until the next look
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(state_lock);
      if (!poll_now(&all)) return WAIT_FAILED;
      waiting.clear();
      if (wait_all) {
        for (const pollfd& fd : all) {
          if (!(fd.revents & POLLIN)) waiting.push_back(pollfd{fd.fd, POLLIN, 0});
        }
        if (waiting.empty()) {
          // A handle given twice is consumed once; its second read finds it clear.
          for (int i = 0; i < count; ++i) {
            if (!manual[i]) consume(all[i].fd);
          }
          return WAIT_SIGNALLED;
        }
      } else {
        for (int i = 0; i < count; ++i) {
          if (!(all[i].revents & POLLIN)) continue;
          // An auto-reset event consumed by a reader outside this table is not ours to take.
          if (manual[i] || consume(all[i].fd)) return WAIT_SIGNALLED + i;
        }
        waiting = all;
      }
    }
    int remaining = -1;
    if (!forever) {
      const uint64_t now = monotonic_ms();
      if (now >= deadline) return WAIT_TIMED_OUT;
      remaining = static_cast<int>(deadline - now);
    }
    const int ready = poll_until(&waiting, remaining);
    if (ready < 0) return WAIT_FAILED;
    if (ready == 0) return WAIT_TIMED_OUT;
  }
}

}  // namespace platform
