// The process heap: zero-filled blocks, failure through the host-call table, foreign handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/core/hostcalls.h"
#include "windows.h"

namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetHostCalls(); }
  void TearDown() override { platform::ResetHostCalls(); }
};

TEST_F(HeapTest, ZeroMemoryFlagGivesAZeroFilledBlock) {
  // Plain blocks are filled with a nonzero pattern under the address sanitizer, so a missing
  // zero fill shows.
  const size_t size = 4096;
  char* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  std::memset(block, 0x55, size);  // the whole block is usable
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
}

TEST_F(HeapTest, EachAllocationIsOneHostCallAndAFailedOneLeavesTheLastError) {
  HANDLE heap = GetProcessHeap();
  unsigned before = platform::HostCallCount(platform::HC_ALLOC);
  platform::FailNthCall(platform::HC_ALLOC, 2);
  void* first = HeapAlloc(heap, 0, 32);
  SetLastError(0xdeadbeef);
  void* second = HeapAlloc(heap, HEAP_ZERO_MEMORY, 32);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "HeapAlloc does not call SetLastError";
  void* third = HeapAlloc(heap, 0, 32);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(platform::HostCallCount(platform::HC_ALLOC) - before, 3u);
  HeapFree(heap, 0, first);
  HeapFree(heap, 0, third);
}

TEST_F(HeapTest, BlocksOfTwoGigabytesOrMoreAreRefused) {
  for (size_t size : {size_t{0x80000000u}, size_t{0xFFFFFFFFu}, SIZE_MAX}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size), nullptr) << size;
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  }
}

TEST_F(HeapTest, ForeignHeapHandleIsRefused) {
  int other = 0;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(HeapAlloc(&other, 0, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(HeapFree(&other, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(HeapTest, CompactReportsFreeSpaceOrNoError) {
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(GetProcessHeap(), heap);
  void* block = HeapAlloc(heap, 0, 1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  SetLastError(0xdeadbeef);
  size_t largest = HeapCompact(heap, 0);
  // A nonzero size is the success answer; zero is only right together with NO_ERROR.
  if (largest == 0) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  }
  // The heap still serves after compaction.
  block = HeapAlloc(heap, 0, 64);
  EXPECT_NE(block, nullptr);
  HeapFree(heap, 0, block);
}

}  // namespace
