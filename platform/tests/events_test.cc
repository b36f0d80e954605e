#include "platform/events.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fault_injection.h"

namespace platform {
namespace {

// Events made in a test and closed when it ends.
class Events : public ::testing::Test {
 protected:
  void TearDown() override {
    fault_clear();
    for (EventHandle event : made_) event_close(event);
  }
  EventHandle make(bool manual_reset, bool signalled = false) {
    const EventHandle event = event_create(manual_reset, signalled);
    EXPECT_NE(event, NO_EVENT);
    made_.push_back(event);
    return event;
  }
  static bool signalled(EventHandle event) { return event_wait(event, 0) == WAIT_SIGNALLED; }

 private:
  std::vector<EventHandle> made_;
};

TEST_F(Events, ManualResetStaysSignalledUntilReset) {
  const EventHandle event = make(true);
  EXPECT_EQ(event_wait(event, 0), WAIT_TIMED_OUT);
  EXPECT_TRUE(event_set(event));
  EXPECT_TRUE(signalled(event));
  EXPECT_TRUE(signalled(event));
  EXPECT_TRUE(event_reset(event));
  EXPECT_FALSE(signalled(event));
  EXPECT_TRUE(event_reset(event));  // resetting a clear event is fine
  EXPECT_TRUE(signalled(make(true, true)));
}

TEST_F(Events, AutoResetIsClearedByTheWaitThatSeesIt) {
  const EventHandle event = make(false, true);
  EXPECT_TRUE(signalled(event));
  EXPECT_FALSE(signalled(event));
  // Signals before a wait collapse into one.
  EXPECT_TRUE(event_set(event));
  EXPECT_TRUE(event_set(event));
  EXPECT_TRUE(signalled(event));
  EXPECT_FALSE(signalled(event));
  EXPECT_TRUE(event_set(event));
  EXPECT_TRUE(event_reset(event));
  EXPECT_FALSE(signalled(event));
}

TEST_F(Events, APlainWriteToTheDescriptorSignals) {
  for (bool manual : {true, false}) {
    const EventHandle event = make(manual);
    const uint64_t one = 1;
    ASSERT_EQ(write(static_cast<int>(event), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_TRUE(signalled(event)) << manual;
    EXPECT_EQ(signalled(event), manual) << manual;  // only an auto-reset wait consumes it
  }
}

TEST_F(Events, AnEventfdMadeElsewhereCanBeSignalled) {
  // The SCSI layer links its own copy of this code and signals events created here;
  // the same holds the other way round.
  const int foreign = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(foreign, 0);
  EXPECT_TRUE(event_set(foreign));
  uint64_t count = 0;
  EXPECT_EQ(read(foreign, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_EQ(count, 1u);
  event_close(foreign);  // not ours: left open
  EXPECT_NE(fcntl(foreign, F_GETFD), -1);
  close(foreign);
}

TEST_F(Events, HandlesThatAreNoEventsFail) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const EventHandle good = make(true, true);
  const EventHandle closed = event_create(true, true);  // made after `good`: no reuse of it
  ASSERT_NE(closed, NO_EVENT);
  event_close(closed);
  for (EventHandle bad : {NO_EVENT, closed, static_cast<EventHandle>(pipe_fds[1]),
                          static_cast<EventHandle>(INT64_MAX)}) {
    EXPECT_FALSE(event_set(bad)) << bad;
    EXPECT_FALSE(event_reset(bad)) << bad;
    EXPECT_EQ(event_wait(bad, 0), WAIT_FAILED) << bad;
    const EventHandle mixed[] = {good, bad};
    EXPECT_EQ(event_wait_many(mixed, 2, false, 0), WAIT_FAILED) << bad;
    EXPECT_EQ(event_wait_many(mixed, 2, true, 0), WAIT_FAILED) << bad;
  }
  EXPECT_EQ(event_wait_many(&good, 0, false, 0), WAIT_FAILED);
  EXPECT_EQ(event_wait_many(nullptr, 1, false, 0), WAIT_FAILED);
  event_close(NO_EVENT);
  event_close(pipe_fds[1]);  // not an event: left open
  EXPECT_EQ(write(pipe_fds[1], "x", 1), 1);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(Events, CreateFailsOnAnInjectedFault) {
  fault_arm(FAULT_EVENT_CREATE, 0);
  EXPECT_EQ(event_create(true, false), NO_EVENT);
  EXPECT_NE(make(true), NO_EVENT);
}

TEST_F(Events, WaitForAnyTakesTheLowestSignalledIndexAndClearsOnlyIt) {
  const EventHandle events[] = {make(false), make(false, true), make(true, true), make(false, true)};
  EXPECT_EQ(event_wait_many(events, 4, false, 0), WAIT_SIGNALLED + 1);
  EXPECT_EQ(event_wait_many(events, 4, false, 0), WAIT_SIGNALLED + 2);
  EXPECT_EQ(event_wait_many(events, 4, false, 0), WAIT_SIGNALLED + 2);  // manual: stays
  EXPECT_TRUE(event_reset(events[2]));
  EXPECT_EQ(event_wait_many(events, 4, false, 0), WAIT_SIGNALLED + 3);
  EXPECT_EQ(event_wait_many(events, 4, false, 0), WAIT_TIMED_OUT);
}

TEST_F(Events, WaitForAllClearsNothingUntilEveryEventIsSignalled) {
  const EventHandle manual = make(true, true);
  const EventHandle automatic = make(false, true);
  const EventHandle missing = make(false);
  const EventHandle events[] = {manual, automatic, missing};
  EXPECT_EQ(event_wait_many(events, 3, true, 0), WAIT_TIMED_OUT);
  EXPECT_EQ(event_wait_many(events, 3, true, 20), WAIT_TIMED_OUT);
  const EventHandle first_two[] = {manual, automatic};
  EXPECT_EQ(event_wait_many(first_two, 2, false, 0), WAIT_SIGNALLED);  // still signalled...
  EXPECT_TRUE(event_set(automatic));                                   // (...and again)
  EXPECT_TRUE(event_set(missing));
  EXPECT_EQ(event_wait_many(events, 3, true, 0), WAIT_SIGNALLED);
  EXPECT_TRUE(signalled(manual));
  EXPECT_FALSE(signalled(automatic));
  EXPECT_FALSE(signalled(missing));
}

TEST_F(Events, TimedWaitsTimeOutNoEarlierThanAsked) {
  const EventHandle event = make(false);
  const EventHandle events[] = {event, make(true)};
  const uint64_t start = monotonic_ms();
  EXPECT_EQ(event_wait(event, 30), WAIT_TIMED_OUT);
  EXPECT_EQ(event_wait_many(events, 2, false, 30), WAIT_TIMED_OUT);
  EXPECT_EQ(event_wait_many(events, 2, true, 30), WAIT_TIMED_OUT);
  EXPECT_GE(monotonic_ms() - start, 90u);
}

TEST_F(Events, ASignalFromAnotherThreadEndsAWait) {
  for (int32_t timeout : {WAIT_FOREVER, 60000}) {
    const EventHandle event = make(false);
    std::thread signaller([&] { event_set(event); });
    EXPECT_EQ(event_wait(event, timeout), WAIT_SIGNALLED);
    signaller.join();
  }
}

TEST_F(Events, ProducerAndConsumerTakeTurns) {
  const EventHandle ping = make(false);
  const EventHandle pong = make(false);
  int shared = 0;  // handed back and forth by the events alone
  constexpr int rounds = 2000;
  std::thread consumer([&] {
    for (int i = 0; i < rounds; ++i) {
      ASSERT_EQ(event_wait(ping, WAIT_FOREVER), WAIT_SIGNALLED);
      ASSERT_EQ(shared, 2 * i + 1);
      ++shared;
      event_set(pong);
    }
  });
  for (int i = 0; i < rounds; ++i) {
    ++shared;
    event_set(ping);
    ASSERT_EQ(event_wait(pong, WAIT_FOREVER), WAIT_SIGNALLED);
    ASSERT_EQ(shared, 2 * i + 2);
  }
  consumer.join();
}

TEST_F(Events, WaitForAllFromAnotherThreadNeedsBoth) {
  const EventHandle events[] = {make(false), make(true)};
  std::atomic<int> result{-100};
  std::thread waiter([&] { result = event_wait_many(events, 2, true, WAIT_FOREVER); });
  event_set(events[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), -100);  // one of two is not enough
  event_set(events[1]);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_SIGNALLED);
  EXPECT_FALSE(signalled(events[0]));
  EXPECT_TRUE(signalled(events[1]));
}

// Each signal of an auto-reset event wakes exactly one of the threads waiting on it.
TEST_F(Events, AutoResetWakesOneWaiterPerSignal) {
  const EventHandle work = make(false);
  const EventHandle done = make(false);
  const EventHandle stop = make(true);
  constexpr int signals = 500;
  std::atomic<int> wakes{0};
  std::vector<std::thread> waiters;
  for (int w = 0; w < 3; ++w) {
    waiters.emplace_back([&] {
      const EventHandle events[] = {work, stop};
      while (event_wait_many(events, 2, false, WAIT_FOREVER) == WAIT_SIGNALLED) {
        ++wakes;
        event_set(done);
      }
    });
  }
  for (int i = 0; i < signals; ++i) {
    event_set(work);
    ASSERT_EQ(event_wait(done, WAIT_FOREVER), WAIT_SIGNALLED);
  }
  // A second waiter woken by the last signal would have had time to count itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  event_set(stop);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(wakes.load(), signals);
}

}  // namespace
}  // namespace platform
