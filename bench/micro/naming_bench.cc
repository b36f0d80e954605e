// Naming a folder's entries: long-name order and ISO identifiers when many names agree in
// their first characters, the case that once made the layout quadratic.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "iso/iso_names.h"
#include "tree/image_tree.h"
#include "tree/long_names.h"

namespace {

// A layout with `count` folders named like camera files in its root.
void make_clashing_folders(int count) {
  ortolan::free_tree();
  ortolan::create_tree();
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "photo_2023-07-%05d.jpg", i);
    ortolan::make_dir_path(name);
  }
}

void BM_AssignIsoNamesClashing(benchmark::State& state) {
  make_clashing_folders(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ortolan::assign_iso_names(ortolan::image_tree.root, {true, true}));
    ortolan::release_iso_names();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ortolan::free_tree();
}
BENCHMARK(BM_AssignIsoNamesClashing)->Arg(1000)->Arg(5000)->Arg(30000);

void BM_MakeFoldersInLongNameOrder(benchmark::State& state) {
  for (auto _ : state) make_clashing_folders(static_cast<int>(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ortolan::free_tree();
}
BENCHMARK(BM_MakeFoldersInLongNameOrder)->Arg(5000)->Arg(30000);

void BM_CompareLongNames(benchmark::State& state) {
  const std::string a = "Holiday Photos 2023-07-14 Beach (edited).jpeg";
  const std::string b = "holiday photos 2023-07-14 beach (Edited).jpeg";
  for (auto _ : state) benchmark::DoNotOptimize(ortolan::compare_long_names(a, b));
}
BENCHMARK(BM_CompareLongNames);

}  // namespace
