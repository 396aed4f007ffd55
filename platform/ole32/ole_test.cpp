// SPDX-License-Identifier: MIT
// Conformance of OLE initialisation and the task allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/core/hostcalls.h"
#include "platform/ole32/ole.h"
#include "windows.h"

namespace {

// Exercises the per-thread OleInitialize count and the task allocator, including a planned
// allocation failure. The count outlives a test on the same thread, so each test must leave it at
// 0 for the next one.
TEST(Ole, InitialiseIsCountedAndBalanced) {
  ASSERT_EQ(platform::OleInitCount(), 0);
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE) << "already initialised on this thread";
  EXPECT_EQ(platform::OleInitCount(), 2);

  // Another thread starts from nothing.
  HRESULT other = E_FAIL;
  int otherCount = -1;
  // The join comes before the results are read, so the captured locals are written by then. The
  // new thread sees S_OK and a count of 1 although this thread already holds 2.
  std::thread([&] {
    other = OleInitialize(nullptr);
    otherCount = platform::OleInitCount();
    OleUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  EXPECT_EQ(otherCount, 1);

  OleUninitialize();
  EXPECT_EQ(platform::OleInitCount(), 1);
  OleUninitialize();
  EXPECT_EQ(platform::OleInitCount(), 0);
  OleUninitialize();  // one too many is harmless
  EXPECT_EQ(platform::OleInitCount(), 0);
  EXPECT_EQ(OleInitialize(nullptr), S_OK) << "fully uninitialised, so the next call initialises";
  OleUninitialize();
}

TEST(Ole, ReservedMustBeNull) {
  int reserved = 0;
  // A refused call does not raise the count, so no OleUninitialize is owed for it.
  EXPECT_EQ(OleInitialize(&reserved), E_INVALIDARG);
  EXPECT_EQ(platform::OleInitCount(), 0);
}

TEST(Ole, TaskAllocator) {
  platform::ResetHostCalls();
  char* block = static_cast<char*>(CoTaskMemAlloc(64));
  ASSERT_NE(block, nullptr);
  std::memset(block, 'x', 64);
  CoTaskMemFree(block);
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr) << "a zero-byte request gives a valid block";
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);

  // Makes the next host allocation fail; CoTaskMemAlloc must pass the null on. The reset below
  // keeps the plan from reaching later tests.
  platform::FailNthCall(platform::HC_ALLOC, 1);
  EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
  platform::ResetHostCalls();
}

}  // namespace
