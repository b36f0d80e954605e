// The arithmetic of the progress box: how much of the bar is full, the buffer fills, and
// what the recorder has recorded in percent and MiB, its speed and the time left.
#include <gtest/gtest.h>

#include <string>

#include "base/progress.h"

namespace ortolan {
namespace {

constexpr const char* FULL = "\xE2\x96\x88";
constexpr const char* EMPTY = "\xE2\x96\x93";

// Number of full cells of a bar, checking that it has exactly 60 cells in all.
int full_cells(const std::string& bar) {
  int full = 0, cells = 0;
  for (size_t i = 0; i < bar.size(); i += 3, ++cells) {
    const std::string cell = bar.substr(i, 3);
    if (cell == FULL) {
      EXPECT_EQ(full, cells) << "full cells must come first";
      ++full;
    } else {
      EXPECT_EQ(cell, EMPTY);
    }
  }
  EXPECT_EQ(cells, PROGRESS_BAR_CELLS);
  return full;
}

TEST(ProgressBarTest, FullCellsInProportionToTheSectorsDone) {
  const struct {
    uint32_t done, total;
    int full;
  } cases[] = {
      {0, 1, 0},      {1, 1, 60},       {1, 2, 30},     {59, 60, 59},
      {1, 61, 0},     {100, 300, 20},   {0, 0, 0},      // an empty image shows an empty bar
      {360000, 360000, 60},             // a whole CD
      {4000000000u, 4000000000u, 60},   // no wrap-around near the 32-bit limit
      {5, 3, 60},                       // never more than the bar
  };
  for (const auto& c : cases) {
    EXPECT_EQ(full_cells(progress_bar(c.done, c.total)), c.full) << c.done << "/" << c.total;
  }
}

TEST(ProgressBarTest, BufferFillPercentages) {
  const struct {
    uint32_t size, free_space, percent;
  } cases[] = {
      {100, 100, 0},  {100, 0, 100},  {100, 55, 45},  {1, 1, 0},   // pre-fill: 1 and 1
      {0, 0, 0},                                                   // a drive reporting 0
      {3, 1, 66},     {0x200000, 0x100000, 50},
      {400u << 20, 100u << 20, 75},   // large rings: size * 100 exceeds 32 bits
      {10, 20, 0},                    // more free than size: nothing in use
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_percent(c.size, c.free_space), c.percent) << c.size << " " << c.free_space;
  }
}

// What the recorder has recorded, as the box words it: a percent and MiB rounded down, so
// that neither ever claims more than the disc holds; 100 % only for the last sector.
TEST(RecordedFiguresTest, PercentAndMibNeverRunAhead) {
  const struct {
    uint32_t done, total, percent, mib_tenths;
  } cases[] = {
      {0, 0, 0, 0},                  // nothing to write
      {0, 13824, 0, 0},
      {13823, 13824, 99, 269},       // one sector short of 27 MiB: neither 100 % nor 27.0
      {13824, 13824, 100, 270},
      {14000, 13824, 100, 273},      // more than the image: the percent stops at 100
      {51, 100, 51, 0},              // 51 sectors: 0.09 MiB
      {52, 100, 52, 1},              // 52 sectors: 0.1015 MiB
      {359849, 359849, 100, 7028},   // a whole 80-minute disc: 702.8 MiB
      {4000000000u, 4294967295u, 93, 78125000},  // no wrap-around near the 32-bit limit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recorded_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(mib_tenths(c.done), c.mib_tenths) << c.done;
  }
}

TEST(RecordedFiguresTest, SpeedAndTimeLeft) {
  const struct {
    uint32_t sectors_per_minute, speed_tenths, sectors, seconds;
  } cases[] = {
      {4500, 10, 4500, 60},     // 1x: 75 sectors a second
      {4500, 10, 1, 1},         // one sector left is not "0:00 left"
      {4500, 10, 0, 0},         // only nothing left is
      {4499, 10, 75, 2},        // a hair under 1x: rounded to 1.0x, time rounded up
      {18000, 40, 13824, 47},   // 4x, 27 MiB: 46.08 s
      {4725, 11, 4725, 60},     // 1.05x shows as 1.1x
      {234000, 520, 359849, 93},  // 52x, a whole disc
      {1, 0, 4294967295u, 4294967295u},  // one sector a minute: the seconds stop at the limit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(speed_tenths(c.sectors_per_minute), c.speed_tenths) << c.sectors_per_minute;
    EXPECT_EQ(seconds_for(c.sectors, c.sectors_per_minute), c.seconds)
        << c.sectors << " at " << c.sectors_per_minute;
  }
  EXPECT_EQ(seconds_for(100, 0), 0u);  // no rate: no time
}

}  // namespace
}  // namespace ortolan
