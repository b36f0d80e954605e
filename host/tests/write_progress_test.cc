// The figures of an image write's progress line.
#include "host/cli/write_progress.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

TEST(WriteProgress, EstimatedSizeCountsDataSectorsAndDirectories) {
  LayoutSummary empty;
  EXPECT_EQ(estimated_image_bytes(empty, 0), (16 + 4 + 2) * 2048u);
  LayoutSummary some;
  some.folders = 9;
  some.files = 100;
  // 20 fixed sectors, two per folder and the root, 10 for the entries' records, the data.
  EXPECT_EQ(estimated_image_bytes(some, 1000), (20 + 20 + 10 + 1000) * 2048u);
}

TEST(WriteProgress, SizesAndDurations) {
  EXPECT_EQ(size_text(0), "0 KiB");
  EXPECT_EQ(size_text(1), "1 KiB");
  EXPECT_EQ(size_text(kMiB - 1), "1024 KiB");
  EXPECT_EQ(size_text(kMiB), "1.0 MiB");
  EXPECT_EQ(size_text(1536 * kMiB), "1536.0 MiB");
  EXPECT_EQ(duration_text(7), "0:07");
  EXPECT_EQ(duration_text(754), "12:34");
  EXPECT_EQ(duration_text(3723), "1:02:03");
}

TEST(WriteProgress, LineOfTheFigures) {
  const struct {
    std::optional<uint64_t> written;  // since the start; none: not known
    uint64_t elapsed_ms;
    std::string line;
  } cases[] = {
      {std::nullopt, 5000, "Writing  a.txt"},
      {0, 0, "Writing  0%  0 KiB  a.txt"},
      {kMiB, 500, "Writing  25%  1.0 MiB  a.txt"},  // no rate before a second
      {kMiB, 2000, "Writing  25%  1.0 MiB  0.5 MiB/s  0:06 left  a.txt"},
      {4 * kMiB, 4000, "Writing  99%  4.0 MiB  1.0 MiB/s  0:00 left  a.txt"},  // not done yet
      {8 * kMiB, 4000, "Writing  99%  8.0 MiB  2.0 MiB/s  0:00 left  a.txt"},  // past the guess
  };
  for (const auto& c : cases) {
    uint64_t now = 100;
    std::optional<uint64_t> counter = c.written ? std::optional<uint64_t>(1000) : std::nullopt;
    WriteProgress progress(4 * kMiB, {[&] { return now; }, [&] { return counter; }});
    progress.start();
    now += c.elapsed_ms;
    if (counter) *counter += *c.written;
    EXPECT_EQ(progress.line("Writing", "a.txt"), c.line);
  }
}

}  // namespace
}  // namespace host
