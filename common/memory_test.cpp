// SPDX-License-Identifier: MIT
// The program's allocators: one retry after compaction, the slot written in every case, and
// FreeAndClear, observed through the host-call table.
#include <gtest/gtest.h>

#include <cstring>

#include "common/memory.h"
#include "platform/core/hostcalls.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetHostCalls(); }
  void TearDown() override { platform::ResetHostCalls(); }
};

TEST_F(MemoryTest, RetryOnceAndWriteTheSlotInEveryCase) {
  enum Failure { kNone, kFirst, kBoth };
  struct Case {
    const char* name;
    bool zeroed;
    Failure failure;
    int result;
    unsigned calls;
  } cases[] = {
      {"block", false, kNone, 1, 1},
      {"block, first try fails", false, kFirst, 1, 2},
      {"block, both tries fail", false, kBoth, 0, 2},
      {"zeroed", true, kNone, 1, 1},
      {"zeroed, first try fails", true, kFirst, 1, 2},
      {"zeroed, both tries fail", true, kBoth, 0, 2},
  };
  const size_t size = 4096;
  for (const Case& c : cases) {
    platform::ResetHostCalls();
    if (c.failure != kNone) platform::FailNthCall(platform::HC_ALLOC, 1, c.failure == kBoth);
    int stale = 0;
    void* slot = &stale;  // must be overwritten, also with null
    int result = c.zeroed ? AllocZeroed(size, &slot) : AllocBlock(size, &slot);
    unsigned calls = platform::HostCallCount(platform::HC_ALLOC);
    platform::ResetHostCalls();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_NE(slot, static_cast<void*>(&stale)) << c.name << ": slot not written";
    if (c.result == 0) {
      EXPECT_EQ(slot, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(slot, nullptr) << c.name;
    if (c.zeroed) {
      // The retry must ask for a zero-filled block as well.
      const char* bytes = static_cast<const char*>(slot);
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << c.name << ": byte " << i;
    }
    std::memset(slot, 0x5A, size);
    FreeAndClear(&slot);
    EXPECT_EQ(slot, nullptr) << c.name;
  }
}

TEST_F(MemoryTest, FreeAndClearLeavesAnEmptySlotAlone) {
  char* text = nullptr;
  ASSERT_EQ(AllocBlock(16, &text), 1);
  std::strcpy(text, "typed slot");
  FreeAndClear(&text);
  EXPECT_EQ(text, nullptr);
  FreeAndClear(&text);  // a second call does nothing (under the sanitizer a double free would show)
  EXPECT_EQ(text, nullptr);
}

}  // namespace
