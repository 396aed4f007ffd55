// SPDX-License-Identifier: MIT
// Mutexes: ownership by one thread at a time, counted re-entry, release only by the owner, and a
// named mutex shared by the processes of a machine, so their read-modify-writes lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

TEST(Mutex, OwnedByOneThreadCountedAndReleasedOnlyByItsOwner) {
  TempMachine machine;
  SetLastError(0xdeadbeef);
  HANDLE m = CreateMutexA(nullptr, TRUE, "Tidalix.Test");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner enters again
  EXPECT_TRUE(ReleaseMutex(m));
  // Another thread waits while this one owns it.
  DWORD other = 0xdeadbeef;
  std::thread([&] { other = WaitForSingleObject(m, 50); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  std::thread([&] {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  }).join();
  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReleaseMutex(m)) << "released more often than owned";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread([&] {
    other = WaitForSingleObject(m, 50);
    if (other == WAIT_OBJECT_0) ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  // A second handle to the name tells that it exists.
  SetLastError(0xdeadbeef);
  HANDLE again = CreateMutexA(nullptr, FALSE, "Tidalix.Test");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(CloseHandle(m));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Processes that each raise a count kept in a file a hundred times, under the mutex, lose no
// raise; an owner that ends without releasing leaves the mutex to the next.
TEST(Mutex, ANamedMutexSerialisesTheProcessesOfTheMachine) {
  TempMachine machine;
  std::string counter = machine.root() + "/counter";
  std::ofstream(counter) << 0;
  constexpr int kProcesses = 6, kRaises = 100;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      HANDLE m = CreateMutexA(nullptr, FALSE, "Tidalix.Counter");
      if (m == nullptr) _exit(2);
      for (int i = 0; i < kRaises; ++i) {
        if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) _exit(3);
        int n = 0;
        std::ifstream(counter) >> n;
        std::ofstream(counter, std::ios::trunc) << n + 1;
        ReleaseMutex(m);
      }
      if (p == 0) WaitForSingleObject(m, INFINITE);  // ends owning it
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int n = 0;
  std::ifstream(counter) >> n;
  EXPECT_EQ(n, kProcesses * kRaises);
  HANDLE m = CreateMutexA(nullptr, FALSE, "Tidalix.Counter");
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

}  // namespace
