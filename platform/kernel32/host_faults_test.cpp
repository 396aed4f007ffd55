// SPDX-License-Identifier: MIT
// Host failures met by the file, folder, profile and mutex calls, through the host-call table: each
// gives the Win32 error a failing device gives, leaves the file as it was and leaks no descriptor.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/kernel32/child_holder_test_util.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::TempMachine;

namespace {

const DWORD kSentinel = 0xdeadbeef;

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++n;
  if (d) closedir(d);
  return n;
}

HANDLE OpenRW(const char* path, DWORD disposition) {
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
}

// Whether the file opens (and is closed again).
bool Opens(const char* path, DWORD disposition) {
  HANDLE h = OpenRW(path, disposition);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(HostFaults, EachFailingCallGivesItsErrorAndLeaksNothing) {
  TempMachine m;
  m.Write("C:\\warm.txt", "w");
  ASSERT_TRUE(DeleteFileA("C:\\warm.txt"));  // the per-thread folder and hint descriptors exist now
  m.Write("C:\\f.txt", "content");
  m.MakeFolder("C:\\Empty");
  const std::string profile = "[s]\r\nk=v\r\nlonger=a value that goes when the key is deleted\r\n";
  m.Write("C:\\p.ini", profile);
  const int before = OpenDescriptors();

  struct Case {
    const char* what;
    platform::HostCall kind;
    std::function<bool()> call;  // true when the call succeeded
    DWORD error;
    // Which call of the kind is the operation's own: the resolver's looks at the path (through
    // the same table) come first.
    unsigned nth = 1;
  } cases[] = {
      {"open", platform::HC_OPEN, [] { return Opens("C:\\f.txt", OPEN_EXISTING); }, ERROR_ACCESS_DENIED, 1},
      {"create", platform::HC_OPEN, [] { return Opens("C:\\new.txt", CREATE_NEW); }, ERROR_ACCESS_DENIED, 2},
      {"read", platform::HC_READ,
       [] {
         HANDLE h = OpenRW("C:\\f.txt", OPEN_EXISTING);
         char buf[4];
         DWORD got = 0xdeadbeef;
         BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
         DWORD e = GetLastError();
         EXPECT_EQ(0u, got);
         // The handle is still good and still at the start.
         EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
         EXPECT_EQ("cont", std::string(buf, got));
         CloseHandle(h);
         SetLastError(e);
         return ok != FALSE;
       },
       ERROR_READ_FAULT},
      {"write", platform::HC_WRITE,
       [] {
         HANDLE h = OpenRW("C:\\f.txt", OPEN_EXISTING);
         DWORD put = 0xdeadbeef;
         BOOL ok = WriteFile(h, "XX", 2, &put, nullptr);
         DWORD e = GetLastError();
         EXPECT_EQ(0u, put);
         CloseHandle(h);
         SetLastError(e);
         return ok != FALSE;
       },
       ERROR_WRITE_FAULT},
      {"copy", platform::HC_WRITE, [] { return CopyFileA("C:\\f.txt", "C:\\copy.txt", FALSE) != FALSE; },
       ERROR_WRITE_FAULT},
      {"unlink", platform::HC_UNLINK, [] { return DeleteFileA("C:\\f.txt") != FALSE; }, ERROR_GEN_FAILURE},
      {"rmdir", platform::HC_RMDIR, [] { return RemoveDirectoryA("C:\\Empty") != FALSE; }, ERROR_GEN_FAILURE},
      {"mkdir", platform::HC_MKDIR, [] { return CreateDirectoryA("C:\\Made", nullptr) != FALSE; }, ERROR_GEN_FAILURE},
      {"chmod", platform::HC_CHMOD, [] { return SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_READONLY) != FALSE; },
       ERROR_ACCESS_DENIED},
      {"rename", platform::HC_RENAME, [] { return MoveFileExA("C:\\f.txt", "C:\\moved.txt", 0) != FALSE; },
       ERROR_GEN_FAILURE},
      {"truncate", platform::HC_TRUNCATE, [] { return Opens("C:\\f.txt", CREATE_ALWAYS); }, ERROR_WRITE_FAULT},
      {"profile truncate", platform::HC_TRUNCATE,
       [] { return WritePrivateProfileStringA("s", "longer", nullptr, "C:\\p.ini") != FALSE; }, ERROR_WRITE_FAULT},
      {"profile stat", platform::HC_STAT,
       [] { return WritePrivateProfileStringA("s", "k", "w", "C:\\p.ini") != FALSE; }, ERROR_ACCESS_DENIED, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FailNthCall(c.kind, c.nth);
    SetLastError(kSentinel);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
    platform::FailNthCall(c.kind, 0);
    EXPECT_EQ(before, OpenDescriptors());
  }
  EXPECT_EQ("content", m.Read("C:\\f.txt"));
  EXPECT_TRUE(m.Exists("C:\\Empty"));
  EXPECT_FALSE(m.Exists("C:\\new.txt"));
  EXPECT_FALSE(m.Exists("C:\\copy.txt"));  // no half copy
  EXPECT_FALSE(m.Exists("C:\\Made"));
  EXPECT_FALSE(m.Exists("C:\\moved.txt"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA("C:\\f.txt"));
  EXPECT_EQ(profile, m.Read("C:\\p.ini"));
  // With the host well again, each call succeeds.
  EXPECT_TRUE(CopyFileA("C:\\f.txt", "C:\\copy.txt", FALSE));
  EXPECT_TRUE(DeleteFileA("C:\\f.txt"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Empty"));
  EXPECT_TRUE(CreateDirectoryA("C:\\Made", nullptr));
  EXPECT_EQ(before, OpenDescriptors());
}

// The looks at an open file (fstat) and the machine's own files (the pending-operations lock, the
// mutex folder and files, the current-directory lock of a folder to remove): each failure gives
// its error and leaves nothing half done, no file made, no value written, no folder gone.
TEST(HostFaults, LooksAtOpenFilesAndTheMachinesOwnFilesFailWholly) {
  TempMachine m;
  m.Write("C:\\warm.txt", "w");
  ASSERT_TRUE(DeleteFileA("C:\\warm.txt"));
  m.Write("C:\\f.txt", "content");
  m.MakeFolder("C:\\Empty");
  HANDLE open = OpenRW("C:\\f.txt", OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, open);
  const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  auto pending = [&] {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSession, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  };
  ASSERT_FALSE(pending());  // the registry's own descriptors are open now
  // The hint file's open is the last of the opens a creation makes.
  unsigned createOpens = platform::HostCallCount(platform::HC_OPEN);
  CloseHandle(OpenRW("C:\\made.txt", CREATE_NEW));
  createOpens = platform::HostCallCount(platform::HC_OPEN) - createOpens;
  ASSERT_TRUE(DeleteFileA("C:\\made.txt"));
  const int before = OpenDescriptors();

  struct Case {
    const char* what;
    platform::HostCall kind;
    std::function<bool()> call;  // true when the call succeeded
    DWORD error;
    unsigned nth = 1;
    int errnoValue = 0;  // 0: the kind's usual one
  } cases[] = {
      {"fstat of a file opened", platform::HC_FSTAT, [] { return Opens("C:\\f.txt", OPEN_EXISTING); },
       ERROR_GEN_FAILURE},
      {"hint of a file made", platform::HC_FSTAT,
       [] {
         // The file was made on the host, then removed again.
         unsigned unlinks = platform::HostCallCount(platform::HC_UNLINK);
         HANDLE h = OpenRW("C:\\made.txt", CREATE_NEW);
         DWORD e = GetLastError();
         EXPECT_EQ(unlinks + 1, platform::HostCallCount(platform::HC_UNLINK));
         if (h == INVALID_HANDLE_VALUE) return SetLastError(e), false;
         CloseHandle(h);
         return true;
       },
       ERROR_GEN_FAILURE},
      {"hint file of a file made", platform::HC_OPEN,
       [] {
         // The file was made on the host, then removed again.
         unsigned unlinks = platform::HostCallCount(platform::HC_UNLINK);
         HANDLE h = OpenRW("C:\\made.txt", CREATE_NEW);
         DWORD e = GetLastError();
         EXPECT_EQ(unlinks + 1, platform::HostCallCount(platform::HC_UNLINK));
         if (h == INVALID_HANDLE_VALUE) return SetLastError(e), false;
         CloseHandle(h);
         return true;
       },
       ERROR_GEN_FAILURE, createOpens, EIO},
      {"size", platform::HC_FSTAT, [&] { return GetFileSize(open, nullptr) != INVALID_FILE_SIZE; }, ERROR_GEN_FAILURE},
      {"seek to the end", platform::HC_FSTAT,
       [&] {
         bool ok = SetFilePointer(open, -2, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
         DWORD e = GetLastError();
         // The position stays where it was: at the start.
         EXPECT_EQ(0u, SetFilePointer(open, 0, nullptr, FILE_CURRENT));
         SetLastError(e);
         return ok;
       },
       ERROR_GEN_FAILURE},
      {"attributes", platform::HC_FSTAT,
       [] { return SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) != FALSE; },
       ERROR_GEN_FAILURE},
      {"pending-operations lock", platform::HC_OPEN,
       [] { return MoveFileExA("C:\\f.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE; }, ERROR_ACCESS_DENIED},
      {"mutex folder", platform::HC_MKDIR, [] { return CreateMutexA(nullptr, FALSE, "Probe.Fault") != nullptr; },
       ERROR_GEN_FAILURE},
      {"mutex file", platform::HC_OPEN, [] { return CreateMutexA(nullptr, FALSE, "Probe.Fault") != nullptr; },
       ERROR_ACCESS_DENIED},
      {"unnamed mutex", platform::HC_OPEN, [] { return CreateMutexA(nullptr, FALSE, nullptr) != nullptr; },
       ERROR_ACCESS_DENIED},
      {"current-directory lock", platform::HC_OPEN, [] { return RemoveDirectoryA("C:\\Empty") != FALSE; },
       ERROR_GEN_FAILURE, 1, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FailNthCall(c.kind, c.nth, false, c.errnoValue);
    SetLastError(kSentinel);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(c.error, GetLastError());
    platform::FailNthCall(c.kind, 0);
    EXPECT_EQ(before, OpenDescriptors());
  }
  EXPECT_FALSE(m.Exists("C:\\made.txt"));
  EXPECT_EQ("content", m.Read("C:\\f.txt"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA("C:\\f.txt"));
  EXPECT_FALSE(pending());
  EXPECT_TRUE(m.Exists("C:\\Empty"));
  // The failed named mutex left no name behind: its first creator is told it is new.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Probe.Fault");
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(0u, GetLastError());
  CloseHandle(mutex);
  // With the host well again, each call succeeds.
  EXPECT_NE(INVALID_FILE_SIZE, GetFileSize(open, nullptr));
  EXPECT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(MoveFileExA("C:\\f.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(pending());
  EXPECT_TRUE(RemoveDirectoryA("C:\\Empty"));
  CloseHandle(open);
}

// A file another process holds open without sharing its deletion: the deletion looks at the file's
// own marks, and when that look fails the file is not deleted, with the host's reason.
TEST(HostFaults, TheLookAtAFileAnotherProcessHoldsFailsTheDeletion) {
  TempMachine m;
  m.Write("C:\\held.txt", "held");
  platform::testing::ChildHolder holder([] {
    return CreateFileA("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) !=
           INVALID_HANDLE_VALUE;
  });
  ASSERT_TRUE(holder.ready());
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\held.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  for (platform::HostCall kind : {platform::HC_OPEN, platform::HC_FSTAT}) {
    SCOPED_TRACE(kind);
    platform::FailNthCall(kind, 1, false, EIO);
    SetLastError(kSentinel);
    EXPECT_FALSE(DeleteFileA("C:\\held.txt"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
    platform::FailNthCall(kind, 0);
    EXPECT_EQ("held", m.Read("C:\\held.txt"));
  }
  holder.Release();
  EXPECT_TRUE(DeleteFileA("C:\\held.txt"));
  EXPECT_FALSE(m.Exists("C:\\held.txt"));
}

// A file deleted while another process held it, sharing its deletion, and that process ended
// without closing it: the removal of its folder finishes the deletion. When a look at the folder
// or the file fails, the folder stays with the file in it, not empty, and a later removal goes.
TEST(HostFaults, TheRemovalOfAFolderLeavesAPendingDeletionItCannotLookAt) {
  TempMachine m;
  m.Write("C:\\Dir\\pending.txt", "data");
  {
    platform::testing::ChildHolder holder([] {
      return CreateFileA("C:\\Dir\\pending.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE;
    });
    ASSERT_TRUE(holder.ready());
    ASSERT_TRUE(DeleteFileA("C:\\Dir\\pending.txt"));
  }
  // The folder above is known to the path resolver now: the removal's first open is its lock on
  // the folder (a failure there is the host's), then the folder is read for what it holds.
  ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA("C:\\Dir"));
  const struct {
    const char* what;
    platform::HostCall kind;
    unsigned nth;
    DWORD error;
  } cases[] = {
      {"lock the folder", platform::HC_OPEN, 1, ERROR_GEN_FAILURE},
      {"open the folder", platform::HC_OPEN, 2, ERROR_DIR_NOT_EMPTY},
      {"open the file", platform::HC_OPEN, 3, ERROR_DIR_NOT_EMPTY},
      {"look at the file", platform::HC_FSTAT, 1, ERROR_DIR_NOT_EMPTY},
      {"look at it before the deletion", platform::HC_FSTAT, 2, ERROR_DIR_NOT_EMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FailNthCall(c.kind, c.nth, false, EIO);
    SetLastError(kSentinel);
    EXPECT_FALSE(RemoveDirectoryA("C:\\Dir"));
    EXPECT_EQ(c.error, GetLastError());
    platform::FailNthCall(c.kind, 0);
    EXPECT_TRUE(std::filesystem::exists(m.Host("C:\\Dir\\pending.txt")));
  }
  EXPECT_TRUE(RemoveDirectoryA("C:\\Dir"));
  EXPECT_FALSE(m.Exists("C:\\Dir"));
}

// The last handle of a file deleted while open closes, but the look at the file that would finish
// the deletion fails: the handle is closed all the same, the name stays delete-pending, and the
// next look at it finishes the deletion.
TEST(HostFaults, TheLastCloseOfADeletedFileThatCannotLookLeavesItToTheNextLook) {
  TempMachine m;
  m.Write("C:\\gone.txt", "data");
  HANDLE h = CreateFileA("C:\\gone.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_TRUE(DeleteFileA("C:\\gone.txt"));
  platform::FailNthCall(platform::HC_FSTAT, 1, false, EIO);
  EXPECT_TRUE(CloseHandle(h));
  platform::FailNthCall(platform::HC_FSTAT, 0);
  EXPECT_TRUE(std::filesystem::exists(m.Host("C:\\gone.txt")));
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\gone.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_FALSE(std::filesystem::exists(m.Host("C:\\gone.txt")));
}

// The mark a new current directory takes cannot be had: the current directory stays where it
// was, still marked, so another process cannot remove it.
TEST(HostFaults, ACurrentDirectoryThatCannotBeMarkedIsNotMadeCurrent) {
  TempMachine m;
  m.MakeFolder("C:\\Here");
  m.MakeFolder("C:\\There");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Here"));
  ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA("C:\\There"));
  platform::FailNthCall(platform::HC_OPEN, 1, false, EIO);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\There"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_GEN_FAILURE), GetLastError());
  platform::FailNthCall(platform::HC_OPEN, 0);
  char cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  EXPECT_STREQ("C:\\Here", cwd);
  platform::testing::ChildHolder remover([] { return RemoveDirectoryA("C:\\Here") != FALSE; });
  EXPECT_FALSE(remover.ready());
  remover.Release();
  EXPECT_TRUE(m.Exists("C:\\Here"));
  EXPECT_TRUE(SetCurrentDirectoryA("C:\\There"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Here"));
}

}  // namespace
