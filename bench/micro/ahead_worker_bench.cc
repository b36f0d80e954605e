// What sharing work with the helper thread costs a task, against doing it inline: the
// overhead has to stay well below the few microseconds a file's system calls take.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "platform/ahead_worker.h"

namespace {

struct Slot {
  size_t value = 0;
};

struct Spin {
  int rounds;
  void operator()(size_t task, Slot& slot) {
    size_t value = task;
    for (int i = 0; i < rounds; ++i) value = value * 2862933555777941757ull + 3037000493ull;
    benchmark::DoNotOptimize(slot.value = value);
  }
};

constexpr size_t TASKS = 20000;

void BM_TasksInline(benchmark::State& state) {
  Spin work{static_cast<int>(state.range(0))};
  Slot slot;
  for (auto _ : state) {
    for (size_t task = 0; task < TASKS; ++task) work(task, slot);
  }
  state.SetItemsProcessed(state.iterations() * TASKS);
}
BENCHMARK(BM_TasksInline)->Arg(0)->Arg(1000)->UseRealTime();

void BM_TasksShared(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    platform::AheadWorker<Slot, Spin> worker(TASKS, 64, Spin{rounds}, Spin{rounds});
    for (size_t task = 0; task < TASKS; ++task) {
      benchmark::DoNotOptimize(worker.take(task).value);
      worker.release(task);
    }
  }
  state.SetItemsProcessed(state.iterations() * TASKS);
}
BENCHMARK(BM_TasksShared)->Arg(0)->Arg(1000)->UseRealTime();

}  // namespace
