// The arithmetic of the progress box: how much of the bar is full and the buffer fills.
#include <gtest/gtest.h>

#include <string>

#include "shell/progress.h"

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

}  // namespace
}  // namespace ortolan
