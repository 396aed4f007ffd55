// SPDX-License-Identifier: MIT
// Conformance of the folder calls: CreateDirectoryA, RemoveDirectoryA, the current directory
// and the Windows and System folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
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

// Folders and files made one after another in one folder are learned by the resolver as they
// are made: the folder is not read again for each (which made an install quadratic in the
// folders of one parent), and what was learned still tells a name that differs only in case, as
// the folder's own listing would, and still sees what another process puts there.
TEST(CreateDirectoryA, FoldersAndFilesMadeInOneFolderAreLearnedWithoutReadingItAgain) {
  TempMachine m;
  ASSERT_TRUE(CreateDirectoryA("C:\\Product", nullptr));
  platform::ResetHostCalls();
  const int kFolders = 300;
  for (int i = 0; i < kFolders; ++i) {
    std::string folder = "C:\\Product\\D" + std::to_string(i);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    for (int k = 0; k < 3; ++k) {
      std::string file = folder + "\\F" + std::to_string(k) + ".DAT";
      HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, h) << file;
      CloseHandle(h);
    }
  }
  // Entries read from host folders: none for folders made empty and filled by this process
  // (reading Product once per folder made read about 49,000 entries here).
  EXPECT_LT(platform::HostCallCount(platform::HC_READDIR), 50u);
  // Each is made through the resolver's descriptor of the folder it has just seen, not a folder
  // opened again: what is opened is each folder walked into and each file with the in-use lock
  // it takes, no more; and the folder is looked at once before the creation, not again.
  const unsigned kFiles = kFolders * 3, kMade = kFolders + kFiles;
  EXPECT_LE(platform::HostCallCount(platform::HC_OPEN), kFolders + 2 * kFiles + 1);
  EXPECT_LE(platform::HostCallCount(platform::HC_STAT) + platform::HostCallCount(platform::HC_FSTAT),
            7 * kMade);
  struct Case {
    const char* path;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"C:\\Product\\d17", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\PRODUCT\\D299", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\Product\\D300", TRUE, kSentinel},
      {"C:\\Product\\d300", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\Product\\D5\\f1.dat", FALSE, ERROR_ALREADY_EXISTS},
      {"C:\\Product\\D5\\f1.dat\\x", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(c.result, CreateDirectoryA(c.path, nullptr));
    EXPECT_EQ(c.error, GetLastError());
  }
  // Another process's folder, made beside the learned ones, is found by its name in any case.
  ASSERT_EQ(0, ::mkdir(m.Host("C:\\Product\\Other").c_str(), 0777));
  SetLastError(kSentinel);
  EXPECT_FALSE(CreateDirectoryA("C:\\Product\\OTHER", nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  ASSERT_EQ(0, ::mkdir(m.Host("C:\\Product\\D7\\Sub").c_str(), 0777));
  SetLastError(kSentinel);
  EXPECT_FALSE(CreateDirectoryA("C:\\Product\\D7\\SUB", nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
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

// The user's folder for temporary files: TMP, TEMP or USERPROFILE when one names a drive's
// folder, else the user's TEMP as the fresh machine holds it (a folder that exists), else the
// Windows folder; always with its backslash, and sized as the other folder getters are.
TEST(GetTempPathA, TheEnvironmentFirstThenTheUsersThenTheWindowsFolder) {
  struct Saved {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v != nullptr, v ? v : ""});
    unsetenv(name);
  }
  struct Case {
    bool nt;
    const char* temp;
    const char* windows;
  } cases[] = {
      {true, "C:\\WINNT\\Profiles\\User\\Local Settings\\Temp\\", "C:\\WINNT\\"},
      {false, "C:\\WINDOWS\\TEMP\\", "C:\\WINDOWS\\"},
  };
  for (const Case& c : cases) {
    platform::MachineOptions options;
    options.nt = c.nt;
    TempMachine m(options);
    char buf[MAX_PATH];
    EXPECT_EQ(std::strlen(c.temp), GetTempPathA(MAX_PATH, buf));
    EXPECT_STREQ(c.temp, buf);
    EXPECT_TRUE(m.Exists(std::string(c.temp, std::strlen(c.temp) - 1)));
    char tiny[4] = "abc";
    EXPECT_EQ(std::strlen(c.temp) + 1, GetTempPathA(sizeof tiny, tiny));
    EXPECT_STREQ("abc", tiny);

    // A host folder in the environment is no folder of the machine.
    setenv("TMP", "/tmp", 1);
    setenv("USERPROFILE", "D:\\Profile", 1);
    EXPECT_EQ(std::string("D:\\Profile\\"), std::string(buf, GetTempPathA(MAX_PATH, buf)));
    setenv("TEMP", "D:\\Temp\\", 1);
    EXPECT_EQ(std::string("D:\\Temp\\"), std::string(buf, GetTempPathA(MAX_PATH, buf)));
    setenv("TMP", "E:\\Tmp", 1);
    EXPECT_EQ(std::string("E:\\Tmp\\"), std::string(buf, GetTempPathA(MAX_PATH, buf)));
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) unsetenv(name);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_SET_VALUE, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "TEMP"));
    EXPECT_STREQ(c.temp, std::string(buf, GetTempPathA(MAX_PATH, buf)).c_str()) << "TMP is the next value";
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "TMP"));
    RegCloseKey(key);
    EXPECT_EQ(std::string(c.windows), std::string(buf, GetTempPathA(MAX_PATH, buf)));
  }
  for (const Saved& s : saved)
    if (s.set) setenv(s.name.c_str(), s.value.c_str(), 1);
}

}  // namespace
