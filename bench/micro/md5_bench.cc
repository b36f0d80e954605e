// The MD5 of the session checksums on one core: the image with checksums streams no faster
// than this, whatever else runs beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/md5.h"

namespace {

void BM_Md5(benchmark::State& state) {
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 977);
  platform::Md5 md5;
  for (auto _ : state) {
    md5.update(data.data(), data.size());
    benchmark::ClobberMemory();
  }
  uint8_t digest[16];
  md5.digest(digest);
  benchmark::DoNotOptimize(digest);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(2048)->Arg(256 * 1024);

}  // namespace
