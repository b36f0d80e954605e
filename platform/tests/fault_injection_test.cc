#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

class FaultInjection : public ::testing::Test {
 protected:
  void TearDown() override { fault_clear(); }
};

struct Schedule {
  int successes;
  int failures;
  std::string outcomes;  // 'F' failed, '.' succeeded, for the first calls
};

TEST_F(FaultInjection, FollowsTheArmedSchedule) {
  const Schedule schedules[] = {
      {0, 1, "F......"},  {2, 1, "..F...."},  {1, 3, ".FFF..."},
      {0, -1, "FFFFFFF"}, {3, -1, "...FFFF"}, {0, 0, "......."},
  };
  for (const Schedule& schedule : schedules) {
    fault_arm(FAULT_FILE_WRITE, schedule.successes, schedule.failures);
    std::string outcomes;
    for (size_t i = 0; i < schedule.outcomes.size(); ++i) {
      outcomes += fault_should_fail(FAULT_FILE_WRITE) ? 'F' : '.';
    }
    EXPECT_EQ(outcomes, schedule.outcomes) << schedule.successes << "/" << schedule.failures;
    fault_clear();
  }
}

TEST_F(FaultInjection, PointsAreIndependentAndClearDisarmsAll) {
  EXPECT_FALSE(fault_should_fail(FAULT_REGISTRY_OPEN));
  fault_arm(FAULT_REGISTRY_OPEN, 0, -1);
  fault_arm(FAULT_PAGE_ALLOC, 0, -1);
  EXPECT_FALSE(fault_should_fail(FAULT_REGISTRY_SET));
  EXPECT_TRUE(fault_should_fail(FAULT_REGISTRY_OPEN));
  EXPECT_TRUE(fault_should_fail(FAULT_PAGE_ALLOC));
  fault_arm(FAULT_REGISTRY_OPEN, 1);  // re-arming replaces the schedule
  EXPECT_FALSE(fault_should_fail(FAULT_REGISTRY_OPEN));
  EXPECT_TRUE(fault_should_fail(FAULT_REGISTRY_OPEN));
  fault_clear();
  EXPECT_FALSE(fault_should_fail(FAULT_PAGE_ALLOC));
  EXPECT_FALSE(fault_should_fail(FAULT_POINT_COUNT));  // not a point
}

TEST_F(FaultInjection, ConcurrentCallersShareOneScheduleExactly) {
  constexpr int threads = 4;
  constexpr int calls_each = 2000;
  fault_arm(FAULT_FILE_READ, 3000, 1500);
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < calls_each; ++i) failures += fault_should_fail(FAULT_FILE_READ);
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 1500);
}

}  // namespace
}  // namespace platform
