#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/clock.h"

namespace platform {
namespace {

int own_nice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  EXPECT_EQ(errno, 0);
  return nice;
}

// Runs `body` on a thread of its own (so that priorities set there stay there) and waits.
template <typename Body>
void on_thread(Body body) {
  Thread* thread = thread_start([](void* argument) { (*static_cast<Body*>(argument))(); }, &body);
  ASSERT_NE(thread, nullptr);
  thread_join(thread);
}

TEST(Threads, StartRunsTheBodyWithItsArgumentAndJoinWaitsForIt) {
  constexpr int count = 8;
  std::vector<int> slots(count, 0);
  std::vector<Thread*> threads;
  for (int i = 0; i < count; ++i) {
    threads.push_back(thread_start([](void* slot) { *static_cast<int*>(slot) += 1; }, &slots[i]));
    ASSERT_NE(threads.back(), nullptr);
  }
  for (Thread* thread : threads) thread_join(thread);
  EXPECT_EQ(slots, std::vector<int>(count, 1));
  EXPECT_EQ(thread_start(nullptr, nullptr), nullptr);
  thread_join(nullptr);
}

TEST(Threads, HigherPrioritiesNeverGetAWorseNiceValue) {
  on_thread([] {
    const int start = own_nice();
    std::map<int, int> nice;
    for (int priority : std::initializer_list<int>{THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL, 7,
                         THREAD_PRIORITY_HIGHEST, -3, THREAD_PRIORITY_ABOVE_NORMAL}) {
      set_current_thread_priority(priority);
      nice[priority] = own_nice();
    }
    EXPECT_LE(nice[THREAD_PRIORITY_TIME_CRITICAL], nice[THREAD_PRIORITY_HIGHEST]);
    EXPECT_LE(nice[THREAD_PRIORITY_HIGHEST], nice[THREAD_PRIORITY_ABOVE_NORMAL]);
    EXPECT_LE(nice[THREAD_PRIORITY_ABOVE_NORMAL], nice[THREAD_PRIORITY_NORMAL]);
    EXPECT_EQ(nice[7], nice[THREAD_PRIORITY_NORMAL]);   // others count as normal
    EXPECT_EQ(nice[-3], nice[THREAD_PRIORITY_NORMAL]);
    EXPECT_EQ(nice[THREAD_PRIORITY_NORMAL], start);
  });
}

// A helper thread that raises itself a step and reports its nice value at each phase.
struct Helper {
  std::atomic<int> phase{0};  // the main thread moves it to even numbers, the helper to odd
  std::atomic<int> nice{0};

  static void run(void* context) {
    Helper* helper = static_cast<Helper*>(context);
    set_current_thread_priority(THREAD_PRIORITY_HIGHEST);
    for (int phase = 1; phase <= 5; phase += 2) {
      helper->nice = own_nice();
      helper->phase = phase;
      while (phase < 5 && helper->phase != phase + 1) sleep_ms(1);
    }
  }
  void step(int to) {
    phase = to;
    while (phase != to + 1) sleep_ms(1);
  }
};

TEST(Threads, ProcessClassIsRememberedAndMovesEveryThread) {
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_NORMAL);
  const int base = own_nice();
  Helper helper;
  Thread* thread = thread_start(Helper::run, &helper);
  ASSERT_NE(thread, nullptr);
  while (helper.phase != 1) sleep_ms(1);
  const int helper_normal = helper.nice;

  set_process_priority_class(PRIORITY_CLASS_HIGH);
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_HIGH);
  const int main_high = own_nice();
  EXPECT_LE(main_high, base);
  helper.step(2);
  EXPECT_LE(helper.nice.load(), helper_normal);
  EXPECT_LE(helper.nice.load(), main_high);  // still a step above the main thread

  set_process_priority_class(PRIORITY_CLASS_REALTIME);
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_REALTIME);
  EXPECT_LE(own_nice(), main_high);
  set_process_priority_class(12345);  // counts as normal
  EXPECT_EQ(process_priority_class(), PRIORITY_CLASS_NORMAL);
  EXPECT_EQ(own_nice(), base);
  helper.step(4);
  thread_join(thread);
  EXPECT_EQ(helper.nice.load(), helper_normal);  // back to its step above normal
}

TEST(Threads, SleepLastsAtLeastAsLongAsAsked) {
  for (uint32_t ms : {0u, 1u, 25u}) {
    const uint64_t start = monotonic_ms();
    sleep_ms(ms);
    EXPECT_GE(monotonic_ms() - start, ms);
  }
}

std::atomic<int> interruptions{0};

struct Sleeper {
  std::atomic<bool> started{false};
  std::atomic<bool> awake{false};
  pthread_t self{};
  uint64_t slept = 0;

  static void run(void* context) {
    Sleeper* sleeper = static_cast<Sleeper*>(context);
    sleeper->self = pthread_self();
    sleeper->started = true;
    const uint64_t start = monotonic_ms();
    sleep_ms(200);
    sleeper->slept = monotonic_ms() - start;
    sleeper->awake = true;
  }
};

TEST(Threads, SleepResumesAfterASignalInterruptsIt) {
  struct sigaction action {};
  action.sa_handler = [](int) { ++interruptions; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the signal interrupts nanosleep with EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  Sleeper sleeper;
  Thread* thread = thread_start(Sleeper::run, &sleeper);
  ASSERT_NE(thread, nullptr);
  while (!sleeper.started) sleep_ms(1);
  while (!sleeper.awake) {
    pthread_kill(sleeper.self, SIGUSR1);
    sleep_ms(10);
  }
  thread_join(thread);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_GE(sleeper.slept, 200u);
}

}  // namespace
}  // namespace platform
