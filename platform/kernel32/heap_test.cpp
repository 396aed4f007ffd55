// SPDX-License-Identifier: MIT
// The process heap: zero-filled blocks, failure through the host-call table, foreign handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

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

// Blocks of every small size and a few large ones, freed and taken again in turns: each is
// whole and apart from every other, a zero-filled one is zero even where a freed block was
// written, and freed space counts as free until it is taken again.
TEST_F(HeapTest, BlocksOfEverySizeStayApartAndZeroFilledOnesAreZeroAfterReuse) {
  HANDLE heap = GetProcessHeap();
  struct Held {
    unsigned char* block;
    size_t size;
    unsigned char fill;
  };
  std::vector<Held> held;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{255}, size_t{256},
                        size_t{257}, size_t{1000}, size_t{70000}}) {
      for (int copy = 0; copy < (size > 1000 ? 2 : 50); ++copy) {
        auto* b = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
        ASSERT_NE(b, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u) << size;
        ASSERT_EQ(static_cast<size_t>(std::count(b, b + size, 0)), size) << "size " << size;
        unsigned char fill = static_cast<unsigned char>(held.size() * 7 + 1);
        std::memset(b, fill, size);
        held.push_back({b, size, fill});
      }
    }
    // Every block kept what was written into it: no two overlap.
    for (const Held& h : held)
      ASSERT_EQ(static_cast<size_t>(std::count(h.block, h.block + h.size, h.fill)), h.size) << "size " << h.size;
    // Every other block goes back, its bytes dirty, to be taken again in the next round.
    std::vector<Held> kept;
    for (size_t i = 0; i < held.size(); ++i) {
      if (i % 2) EXPECT_TRUE(HeapFree(heap, 0, held[i].block));
      else kept.push_back(held[i]);
    }
    held = kept;
    EXPECT_GT(HeapCompact(heap, 0), 0u) << "freed blocks are free space";
  }
  for (const Held& h : held) EXPECT_TRUE(HeapFree(heap, 0, h.block));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

// Threads taking and freeing blocks at once, some freeing what another took: no block is handed
// out twice.
TEST_F(HeapTest, ThreadsShareTheHeap) {
  HANDLE heap = GetProcessHeap();
  constexpr int kThreads = 4, kBlocks = 5000;
  std::vector<std::vector<unsigned char*>> taken(kThreads);
  std::vector<std::thread> threads;
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBlocks; ++i) {
        size_t size = 1 + static_cast<size_t>((i * 37 + t) % 300);
        auto* b = static_cast<unsigned char*>(HeapAlloc(heap, 0, size));
        if (b == nullptr) {
          ++wrong[t];
          continue;
        }
        std::memset(b, t + 1, size);
        if (i % 3 == 0) {
          for (size_t k = 0; k < size; ++k) wrong[t] += b[k] != t + 1;
          HeapFree(heap, 0, b);
        } else {
          b[0] = static_cast<unsigned char>(t + 1);
          taken[t].push_back(b);
        }
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<unsigned char*> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    for (unsigned char* b : taken[t]) {
      EXPECT_EQ(b[0], t + 1) << "a block another thread was given too";
      EXPECT_TRUE(distinct.insert(b).second);
    }
  }
  // Freed on another thread than the one that took them.
  std::thread freer([&] {
    for (auto& list : taken)
      for (unsigned char* b : list) HeapFree(heap, 0, b);
  });
  freer.join();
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
