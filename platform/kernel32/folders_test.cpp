// SPDX-License-Identifier: MIT
// Conformance of the folder calls: CreateDirectoryA, RemoveDirectoryA, the current directory
// and the Windows and System folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/core/process.h"
#include "platform/kernel32/child_holder_test_util.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::ChildHolder;
using platform::testing::TempMachine;

namespace {

const DWORD kSentinel = 0xdeadbeef;

TEST(CreateDirectoryA, CreatesOnceAndNeedsItsParent) {
  TempMachine m;
  m.Write("C:\\file.txt", "x");
  struct Case {
    const char* path;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"C:\\New", TRUE, kSentinel},
      {"C:\\new", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\file.txt", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\New\\Deeper\\", TRUE, kSentinel},
      {"C:\\Missing\\Child", FALSE, ERROR_PATH_NOT_FOUND},
      {"C:\\New\\bad*name", FALSE, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(c.result, CreateDirectoryA(c.path, nullptr));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_TRUE(m.Exists("C:\\New\\Deeper"));
}

TEST(RemoveDirectoryA, RemovesOnlyEmptyFoldersThatAreNotInUse) {
  TempMachine m;
  m.MakeFolder("C:\\Empty");
  m.Write("C:\\Full\\f.txt", "x");
  m.Write("C:\\file.txt", "x");
  m.MakeFolder("C:\\Here\\Below");
  m.MakeFolder("C:\\Locked");
  ASSERT_EQ(0, chmod(m.Host("C:\\Locked").c_str(), 0555));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Here\\Below"));
  struct Case {
    const char* path;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"C:\\EMPTY", TRUE, kSentinel},
      {"C:\\Empty", FALSE, ERROR_FILE_NOT_FOUND},
      {"C:\\Gone\\Empty", FALSE, ERROR_PATH_NOT_FOUND},
      {"C:\\Full", FALSE, ERROR_DIR_NOT_EMPTY},
      {"C:\\file.txt", FALSE, ERROR_DIRECTORY},
      {"C:\\", FALSE, ERROR_ACCESS_DENIED},
      {"C:\\Here\\Below", FALSE, ERROR_SHARING_VIOLATION},  // the current directory
      {".", FALSE, ERROR_SHARING_VIOLATION},
      {"C:\\Locked", FALSE, ERROR_ACCESS_DENIED},  // read-only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(c.result, RemoveDirectoryA(c.path));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_TRUE(m.Exists("C:\\Here\\Below"));
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_TRUE(RemoveDirectoryA("Below"));  // relative to the new current directory
  EXPECT_FALSE(m.Exists("C:\\Here\\Below"));
}

// On NT a folder that is the current directory of any process cannot be removed; the processes
// of a machine are separate host processes.
TEST(RemoveDirectoryA, AnotherProcesssCurrentDirectoryIsInUse) {
  TempMachine m;
  m.MakeFolder("C:\\Held");
  m.MakeFolder("C:\\Left");
  ChildHolder child([] { return SetCurrentDirectoryA("C:\\Left") && SetCurrentDirectoryA("C:\\Held"); });
  ASSERT_TRUE(child.ready());
  SetLastError(kSentinel);
  EXPECT_FALSE(RemoveDirectoryA("C:\\Held"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_TRUE(m.Exists("C:\\Held"));
  SetLastError(kSentinel);
  EXPECT_TRUE(RemoveDirectoryA("C:\\Left"));  // no longer the child's current directory
  EXPECT_EQ(kSentinel, GetLastError());
  child.Release();
  EXPECT_TRUE(RemoveDirectoryA("C:\\Held"));
  EXPECT_FALSE(m.Exists("C:\\Held"));
}

TEST(SetCurrentDirectoryA, MovesWithinTheMachine) {
  TempMachine m;
  m.MakeFolder("C:\\Program Files\\Sample Tools");
  m.Write("C:\\file.txt", "x");
  struct Case {
    const char* path;
    BOOL result;
    DWORD error;
    const char* after;  // the current directory afterwards
  } cases[] = {
      {"c:\\program files", TRUE, kSentinel, "C:\\Program Files"},
      {"Sample Tools\\", TRUE, kSentinel, "C:\\Program Files\\Sample Tools"},
      {"..", TRUE, kSentinel, "C:\\Program Files"},
      {"..\\..\\..\\..", TRUE, kSentinel, "C:\\"},
      {"..", TRUE, kSentinel, "C:\\"},  // a root's parent is the root
      {"C:\\file.txt", FALSE, ERROR_DIRECTORY, "C:\\"},
      {"C:\\missing", FALSE, ERROR_FILE_NOT_FOUND, "C:\\"},
      {"C:\\missing\\deeper", FALSE, ERROR_PATH_NOT_FOUND, "C:\\"},
      {"C:\\PROGRA~1\\SAMPLE~1", TRUE, kSentinel, "C:\\Program Files\\Sample Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(c.result, SetCurrentDirectoryA(c.path));
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(c.after, platform::CurrentDirectory());
  }
}

TEST(GetCurrentDirectoryA, SizeRules) {
  TempMachine m;
  m.MakeFolder("C:\\Dir");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Dir"));
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(7u, GetCurrentDirectoryA(6, buf));  // "C:\Dir" needs 7 with its terminator
  EXPECT_EQ(7u, GetCurrentDirectoryA(0, nullptr));
  EXPECT_EQ('x', buf[0]);  // a short buffer is left alone
  EXPECT_EQ(6u, GetCurrentDirectoryA(7, buf));
  EXPECT_STREQ("C:\\Dir", buf);
  EXPECT_EQ('x', buf[7]);
}

TEST(GetWindowsDirectoryA, FoldersOfThePlatform) {
  struct Case {
    bool nt;
    const char* windows;
    const char* system;
  } cases[] = {
      {true, "C:\\WINNT", "C:\\WINNT\\System32"},
      {false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
  };
  for (const Case& c : cases) {
    platform::MachineOptions options;
    options.nt = c.nt;
    TempMachine m(options);
    char buf[MAX_PATH];
    EXPECT_EQ(std::strlen(c.windows), GetWindowsDirectoryA(buf, MAX_PATH));
    EXPECT_STREQ(c.windows, buf);
    EXPECT_EQ(std::strlen(c.system), GetSystemDirectoryA(buf, MAX_PATH));
    EXPECT_STREQ(c.system, buf);
    char tiny[4] = "abc";
    EXPECT_EQ(std::strlen(c.windows) + 1, GetWindowsDirectoryA(tiny, sizeof tiny));
    EXPECT_STREQ("abc", tiny);
    EXPECT_EQ(std::strlen(c.system) + 1, GetSystemDirectoryA(tiny, sizeof tiny));
    EXPECT_TRUE(m.Exists(c.system));
  }
}

}  // namespace
