// Work shared by the caller and helper threads, taken in order: every task done exactly
// once into its own slot, whatever the window, the count, or which thread is quicker; an
// early stop neither hangs nor leaks what done slots hold; one helper thread serving
// workers nested in one another; several helpers, each with a work instance of its own.
#include "platform/ahead_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/helper_thread.h"
#include "platform/threads.h"

namespace platform {
namespace {

// A slot that owns a resource while it holds a result, so a leak shows in `live`.
struct Slot {
  size_t result = 0;
  std::atomic<int>* live = nullptr;  // set while the slot owns one
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() { drop(); }
  void drop() {
    if (live != nullptr) live->fetch_sub(1);
    live = nullptr;
  }
};

struct Counts {
  explicit Counts(size_t tasks) : done(new std::atomic<int>[tasks]) {
    for (size_t i = 0; i < tasks; ++i) done[i] = 0;
  }
  std::unique_ptr<std::atomic<int>[]> done;  // how often each task was done
  std::atomic<int> live{0};
  std::atomic<size_t> by_helper{0};
};

// Squares the task number into the slot, taking a resource; `slow` makes it sleep first.
struct Square {
  Counts* counts;
  bool on_helper;
  bool slow = false;
  int spins = 0;  // busy work before the task, a few microseconds per thousand
  void operator()(size_t task, Slot& slot) {
    if (slow) sleep_ms(1);
    std::atomic<int> spun{0};
    while (spun.fetch_add(1, std::memory_order_relaxed) < spins) {
    }
    counts->done[task].fetch_add(1);
    if (on_helper) counts->by_helper.fetch_add(1);
    slot.drop();
    slot.result = task * task;
    counts->live.fetch_add(1);
    slot.live = &counts->live;
  }
};

using Worker = AheadWorker<Slot, Square>;

// Takes every task in order and checks its result.
void take_all(Worker& worker, size_t count) {
  for (size_t task = 0; task < count; ++task) {
    Slot& slot = worker.take(task);
    ASSERT_EQ(slot.result, task * task) << "task " << task;
    slot.drop();
    worker.release(task);
  }
}

TEST(AheadWorker, EveryTaskIsDoneOnceAndTakenInOrder) {
  struct Case {
    size_t count, window;
    bool slow_helper, slow_caller;
  };
  const Case cases[] = {
      {0, 4, false, false},    {1, 4, false, false},     {2, 1, false, false},
      {100, 1, false, false},  {100, 7, false, false},   {3000, 64, false, false},
      {3000, 5000, false, false}, {40, 4, true, false},  {40, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", window " << c.window
                                    << (c.slow_helper ? ", slow helper" : "")
                                    << (c.slow_caller ? ", slow caller" : ""));
    Counts counts(c.count);
    {
      Worker worker(c.count, c.window, Square{&counts, true, c.slow_helper},
                    Square{&counts, false, c.slow_caller});
      take_all(worker, c.count);
    }
    for (size_t task = 0; task < c.count; ++task) ASSERT_EQ(counts.done[task], 1) << task;
    EXPECT_EQ(counts.live, 0);
    // A helper that sleeps at every task leaves nearly all of them to the caller.
    if (c.slow_helper) {
      EXPECT_LT(counts.by_helper, c.count / 2);
    }
  }
}

TEST(AheadWorker, StoppingEarlyReleasesWhatDoneSlotsHold) {
  for (size_t taken : {size_t{0}, size_t{1}, size_t{150}}) {
    SCOPED_TRACE(taken);
    Counts counts(300);
    {
      Worker worker(300, 32, Square{&counts, true}, Square{&counts, false});
      take_all(worker, taken);
      // Give the helper time to fill the window it may fill.
      sleep_ms(5);
    }
    EXPECT_EQ(counts.live, 0);
    for (size_t task = 0; task < 300; ++task) ASSERT_LE(counts.done[task], 1) << task;
  }
}

TEST(AheadWorker, OneHelperThreadServesWorkersNestedInEachOther) {
  HelperThread helper;
  Counts outer_counts(200), inner_counts(200);
  {
    Worker outer(200, 200, Square{&outer_counts, true}, Square{&outer_counts, false}, &helper);
    for (size_t task = 0; task < 200; ++task) {
      if (task % 50 == 10) {
        Worker inner(200, 16, Square{&inner_counts, true}, Square{&inner_counts, false},
                     &helper);
        take_all(inner, 200);
      }
      Slot& slot = outer.take(task);
      ASSERT_EQ(slot.result, task * task);
      outer.release(task);
    }
  }
  for (size_t task = 0; task < 200; ++task) {
    ASSERT_EQ(outer_counts.done[task], 1) << task;
    ASSERT_EQ(inner_counts.done[task], 4) << task;  // four inner workers, each once
  }
  EXPECT_EQ(outer_counts.live + inner_counts.live, 0);
}

// Many short runs with a small window: the caller keeps sleeping on tasks in the helper's
// hands and the helper on a full window, and each sleeper must be woken every time. A lost
// wake-up leaves a run asleep: after a minute the program is stopped rather than hang.
TEST(AheadWorker, EverySleeperIsWokenInManyShortRuns) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runs([&] {
    HelperThread helper;
    for (int round = 0; round < 3000; ++round) {
      Counts counts(16);
      // Whichever thread is quicker changes from run to run.
      Worker worker(16, 1 + round % 3, Square{&counts, true, false, round % 2 == 0 ? 2000 : 0},
                    Square{&counts, false, false, round % 2 == 1 ? 2000 : 0}, &helper);
      take_all(worker, 16);
    }
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "AheadWorker: a run is still asleep after a minute\n");
    std::abort();
  }
  runs.join();
}

// Work that notes which thread uses its instance: each helper must have one of its own.
struct Owned {
  Counts* counts;
  std::atomic<int>* users;  // threads in this instance's call at once
  std::atomic<bool>* shared;  // set when two threads were in one instance at once
  int spins = 0;
  void operator()(size_t task, Slot& slot) {
    if (users->fetch_add(1) != 0) shared->store(true);
    Square{counts, false, false, spins}(task, slot);
    users->fetch_sub(1);
  }
};

// Several helpers, each with its work: every task once, no instance used by two threads
// at once, whatever the window; with small windows they keep sleeping on a full one and
// each must be woken every time. A lost wake-up leaves a run asleep: after a minute the
// program is stopped rather than hang.
TEST(AheadWorker, SeveralHelpersEachWithItsWorkDoEveryTaskOnce) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runs([&] {
    HelperThread given;
    for (int round = 0; round < 2000; ++round) {
      SCOPED_TRACE(round);
      const size_t count = 1 + round % 40;
      const size_t helpers = 2 + round % 2;
      Counts counts(count);
      std::vector<std::atomic<int>> users(helpers + 1);
      std::atomic<bool> shared{false};
      std::vector<Owned> works;
      for (size_t i = 0; i < helpers; ++i) {
        works.push_back(Owned{&counts, &users[i], &shared, round % 3 == 0 ? 500 : 0});
      }
      {
        using Many = AheadWorker<Slot, Owned>;
        // Half the runs give one of the threads, as a copy's walk does.
        Many worker(count, 1 + round % 5, works,
                    Owned{&counts, &users[helpers], &shared, round % 3 == 1 ? 500 : 0},
                    round % 2 == 0 ? std::vector<HelperThread*>{&given}
                                   : std::vector<HelperThread*>{});
        for (size_t task = 0; task < count; ++task) {
          Slot& slot = worker.take(task);
          ASSERT_EQ(slot.result, task * task) << "task " << task;
          slot.drop();
          worker.release(task);
        }
      }
      for (size_t task = 0; task < count; ++task) ASSERT_EQ(counts.done[task], 1) << task;
      EXPECT_EQ(counts.live, 0);
      EXPECT_FALSE(shared.load());
    }
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "AheadWorker: a run with several helpers is still asleep after a minute\n");
    std::abort();
  }
  runs.join();
}

// A job that waits for a go-ahead, to hold the helper busy.
struct GatedJob final : HelperJob {
  std::atomic<bool> open{false};
  std::atomic<int> runs{0};
  void run() override {
    runs.fetch_add(1);
    while (!open.load()) sleep_ms(1);
  }
};

TEST(HelperThread, RunsJobsInTurnAndDropsAWithdrawnOneThatHasNotStarted) {
  GatedJob first, second, third;
  {
    HelperThread helper;
    ASSERT_TRUE(helper.post(first));
    ASSERT_TRUE(helper.post(second));
    ASSERT_TRUE(helper.post(third));
    while (first.runs == 0) sleep_ms(1);
    helper.withdraw(second);  // queued: dropped without running
    second.open = true;
    first.open = true;
    helper.withdraw(first);  // running: waits for its end
    EXPECT_EQ(first.runs, 1);
    while (third.runs == 0) sleep_ms(1);
    third.open = true;
  }
  EXPECT_EQ(second.runs, 0);
  EXPECT_EQ(third.runs, 1);

}

}  // namespace
}  // namespace platform
