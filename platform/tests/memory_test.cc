#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fault_injection.h"

namespace platform {
namespace {

class PageMemory : public ::testing::Test {
 protected:
  void TearDown() override { fault_clear(); }
};

TEST_F(PageMemory, BlocksArePageAlignedZeroedAndWritableToTheLastPage) {
  const size_t page = page_size();
  ASSERT_GE(page, 4096u);
  ASSERT_EQ(page & (page - 1), 0u);
  for (size_t size : {size_t{1}, page - 1, page, page + 1, 3 * page + 17, size_t{1} << 20}) {
    unsigned char* block = static_cast<unsigned char*>(page_alloc(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u) << size;
    const size_t rounded = (size + page - 1) / page * page;
    size_t non_zero = 0;
    for (size_t i = 0; i < rounded; ++i) non_zero += block[i] != 0;
    EXPECT_EQ(non_zero, 0u) << size;
    block[0] = 1;
    block[rounded - 1] = 1;  // the rounding is usable
    page_free(block, size);
  }
}

TEST_F(PageMemory, ZeroAndImpossibleSizesGiveNull) {
  EXPECT_EQ(page_alloc(0), nullptr);
  EXPECT_EQ(page_alloc(SIZE_MAX), nullptr);  // rounding up would wrap around
  EXPECT_EQ(page_alloc(SIZE_MAX / 2), nullptr);
  page_free(nullptr, 100);
}

TEST_F(PageMemory, InjectedFaultFailsTheChosenAllocation) {
  fault_arm(FAULT_PAGE_ALLOC, 1);
  void* first = page_alloc(100);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(page_alloc(100), nullptr);
  void* third = page_alloc(100);
  EXPECT_NE(third, nullptr);
  page_free(first, 100);
  page_free(third, 100);
}

}  // namespace
}  // namespace platform
