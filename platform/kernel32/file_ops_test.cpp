// SPDX-License-Identifier: MIT
// Conformance of DeleteFileA (errors and in-use rules), the attributes, MoveFileExA (renames and
// boot-time deletions) and CopyFileA.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/core/hostcalls.h"
#include "platform/core/process.h"
#include "platform/kernel32/child_holder_test_util.h"
#include "platform/testing/fonts.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::ChildHolder;
using platform::testing::TempMachine;

namespace {

// Set before a call so that an error left by an earlier one cannot satisfy a check. It also shows
// when a call leaves the last error alone, as the successful deletion in the first test must.
const DWORD kSentinel = 0xdeadbeef;

// The cases run in order on one machine: the first deletes plain.txt through another spelling of
// its case, and the second relies on it being gone.
TEST(DeleteFileA, ErrorsByWhatThePathNames) {
  TempMachine m;
  m.Write("C:\\Dir\\plain.txt", "x");
  m.Write("C:\\Dir\\ro.txt", "x");
  // Mode 0444 lacks the owner-write bit, which is what ReadOnly looks at, so DeleteFileNow refuses
  // the file although the host's unlink depends on the folder's mode and not on the file's.
  ASSERT_EQ(0, chmod(m.Host("C:\\Dir\\ro.txt").c_str(), 0444));
  m.MakeFolder("C:\\Dir\\Sub");
  struct Case {
    const char* path;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"C:\\dir\\PLAIN.TXT", TRUE, kSentinel},
      {"C:\\Dir\\plain.txt", FALSE, ERROR_FILE_NOT_FOUND},  // gone now
      {"C:\\Dir\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
      {"C:\\Dir\\Sub", FALSE, ERROR_ACCESS_DENIED},
      {"C:\\", FALSE, ERROR_ACCESS_DENIED},
      {"C:\\Nowhere\\plain.txt", FALSE, ERROR_PATH_NOT_FOUND},
      {"C:\\Dir\\ro.txt\\x", FALSE, ERROR_PATH_NOT_FOUND},  // a file on the way
      {"C:\\Dir\\a|b", FALSE, ERROR_INVALID_NAME},
      {"\\\\server\\share\\f", FALSE, ERROR_BAD_NETPATH},
      {"", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(c.result, DeleteFileA(c.path));
    EXPECT_EQ(c.error, GetLastError());
  }
  // A refusal has to come before the unlink, so the entries refused above must still be there.
  EXPECT_TRUE(m.Exists("C:\\Dir\\ro.txt"));
  EXPECT_TRUE(m.Exists("C:\\Dir\\Sub"));
}

// The handle shares reading and writing but not deletion, so DeleteBlockedBy gives an error and
// the unlink is not reached.
TEST(DeleteFileA, FileOpenInThisProcessUnlessItSharesDeletion) {
  TempMachine m;
  m.Write("C:\\a.txt", "x");
  HANDLE h =
      CreateFileA("C:\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\a.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(h);
  // Looked at after the close on purpose: had the refused deletion left the file pending, the name
  // would have gone with this handle.
  EXPECT_TRUE(m.Exists("C:\\a.txt"));
}

// What documented NT does with a file deleted while handles that share deletion are open: the
// deletion succeeds, the name stays (its folder is not empty) and cannot be opened, asked about,
// changed or deleted again (ERROR_ACCESS_DENIED) until the last handle closes; the handles go on
// reading it.
void ExpectDeletePending(const TempMachine& m, const char* path) {
  // Call this only while some handle still holds the file. Once none does, the attribute query
  // below would itself finish the deletion through PendingError and report ERROR_FILE_NOT_FOUND.
  EXPECT_TRUE(m.Exists(path));
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // All three sharing flags are given, so a refusal cannot be put down to a sharing conflict with
  // the test's own handles. CREATE_ALWAYS is among the dispositions because a pending file must
  // not be emptied or replaced either.
  for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
    SCOPED_TRACE(disposition);
    SetLastError(kSentinel);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          disposition, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  }
  SetLastError(kSentinel);
  // DeleteFileNow has no test of its own for the pending mark, so this second refusal has to come
  // from the functions it calls.
  EXPECT_FALSE(DeleteFileA(path));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  SetLastError(kSentinel);
  // SetFileAttributesNow checks the mark before its shortcut for unchanged attributes and before
  // any write, so the call neither succeeds quietly nor disturbs the mark.
  EXPECT_FALSE(SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  SetLastError(kSentinel);
  // The folder is fixed here, so the path passed in must name a file directly in C:\Dir.
  EXPECT_FALSE(RemoveDirectoryA("C:\\Dir"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), GetLastError());
}

// Two handles are used so that the first close can be told from the last: after the reader closes
// the file must still be pending, and only the writer's close may remove the name.
TEST(DeleteFileA, SharedDeletionKeepsTheNameUntilTheLastHandleCloses) {
  TempMachine m;
  m.Write("C:\\Dir\\a.txt", "data");
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE reader = CreateFileA("C:\\Dir\\a.txt", GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE writer = CreateFileA("C:\\Dir\\a.txt", GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  SetLastError(kSentinel);
  // Success here comes from the pending branch of DeleteFileNow, which returns TRUE without
  // reaching HostUnlinkAt.
  EXPECT_TRUE(DeleteFileA("C:\\Dir\\a.txt"));
  {
    SCOPED_TRACE("two handles open");
    ExpectDeletePending(m, "C:\\Dir\\a.txt");
  }
  char buffer[8] = {};
  DWORD got = 0;
  // Getting the four bytes back after the helper's CREATE_ALWAYS attempt also shows that the
  // refused open did not truncate the file.
  EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ("data", std::string(buffer, got));
  CloseHandle(reader);
  {
    SCOPED_TRACE("one handle open");
    ExpectDeletePending(m, "C:\\Dir\\a.txt");
  }
  CloseHandle(writer);
  // The host is asked before GetFileAttributesA, since that call can finish a pending deletion by
  // itself and would hide a close that had failed to do so.
  EXPECT_FALSE(m.Exists("C:\\Dir\\a.txt"));
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\Dir\\a.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(RemoveDirectoryA("C:\\Dir"));
}

TEST(DeleteFileA, SharedDeletionHoldsAcrossTheMachinesProcesses) {
  TempMachine m;
  m.Write("C:\\Dir\\a.txt", "data");
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Another process deletes the file this one holds: the name goes with this process's handle.
  HANDLE h = CreateFileA("C:\\Dir\\a.txt", GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  {
    // The child makes the deletion while this process has the handle, so the pending state must
    // live where both can see it: GetFileAttributesA reads it from the attributes stored with the
    // file, not from memory of its own process.
    ChildHolder deleter([] { return DeleteFileA("C:\\Dir\\a.txt") != FALSE; });
    ASSERT_TRUE(deleter.ready());
  }
  ExpectDeletePending(m, "C:\\Dir\\a.txt");
  CloseHandle(h);
  EXPECT_FALSE(m.Exists("C:\\Dir\\a.txt"));

  // This process deletes a file another holds; the holder ends without closing it, and the next
  // look at the name finishes the deletion.
  m.Write("C:\\Dir\\b.txt", "data");
  // The child compares the handle and drops its value, so it has nothing left to close it with and
  // the file is let go only when the process ends.
  ChildHolder holder([all] {
    return CreateFileA("C:\\Dir\\b.txt", GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE;
  });
  ASSERT_TRUE(holder.ready());
  EXPECT_TRUE(DeleteFileA("C:\\Dir\\b.txt"));
  ExpectDeletePending(m, "C:\\Dir\\b.txt");
  holder.Release();
  // No CloseHandle ran for this file, so the name is still on the host. The query that follows
  // finds the mark, PendingError sees that FinishPendingDeletion succeeds, and the answer becomes
  // ERROR_FILE_NOT_FOUND with the name gone.
  EXPECT_TRUE(m.Exists("C:\\Dir\\b.txt"));
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\Dir\\b.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_FALSE(m.Exists("C:\\Dir\\b.txt"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\Dir"));

  // So does the removal of its folder, which then holds nothing else.
  m.Write("C:\\Dir\\c.txt", "data");
  m.Write("C:\\Dir\\d.txt", "data");
  // Two files are left pending by one child, so the folder's removal has to finish more than one
  // deletion.
  ChildHolder holders([all] {
    return CreateFileA("C:\\Dir\\c.txt", GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr) !=
               INVALID_HANDLE_VALUE &&
           CreateFileA("C:\\Dir\\d.txt", GENERIC_READ, all, nullptr, OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE;
  });
  ASSERT_TRUE(holders.ready());
  EXPECT_TRUE(DeleteFileA("C:\\Dir\\c.txt"));
  EXPECT_TRUE(DeleteFileA("C:\\Dir\\d.txt"));
  SetLastError(kSentinel);
  EXPECT_FALSE(RemoveDirectoryA("C:\\Dir"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), GetLastError());
  holders.Release();
  // With the holders gone, c.txt and d.txt no longer protect the folder, so this file alone must
  // make the removal fail. The test does not settle whether the two leftovers survive that refused
  // attempt.
  m.Write("C:\\Dir\\kept.txt", "an ordinary file keeps the folder");
  SetLastError(kSentinel);
  EXPECT_FALSE(RemoveDirectoryA("C:\\Dir"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DIR_NOT_EMPTY), GetLastError());
  ASSERT_TRUE(DeleteFileA("C:\\Dir\\kept.txt"));
  // Nothing has named c.txt or d.txt since their holder ended, so clearing them is left to
  // RemoveDirectoryA.
  EXPECT_TRUE(RemoveDirectoryA("C:\\Dir"));
  EXPECT_FALSE(m.Exists("C:\\Dir"));
}

TEST(DeleteFileA, SharedDeletionOnAHostWithoutAttributeStoreDeletesAtOnce) {
  TempMachine m;
  m.Write("C:\\a.txt", "data");
  HANDLE h =
      CreateFileA("C:\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Set after the file is open, so the failures start with the deletion. With no store for the
  // pending mark, DeleteFileNow must fall through to the unlink instead of refusing.
  platform::FailNthCall(platform::HC_XATTR, 1, /*repeat=*/true);  // ENOTSUP
  EXPECT_TRUE(DeleteFileA("C:\\a.txt"));
  EXPECT_FALSE(m.Exists("C:\\a.txt"));
  char buffer[8] = {};
  DWORD got = 0;
  // An unlinked host file keeps its data while a descriptor is open, so the handle goes on reading
  // although the name is already gone.
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ("data", std::string(buffer, got));
  CloseHandle(h);
  // The injected failure would otherwise last into later tests. The checks after it was set are
  // EXPECTs, which do not leave the test early, so this line is reached.
  platform::ResetHostCalls();
}

// The same sharing flags that leave a file pending on NT have no such effect when the machine's nt
// option is off: the deletion is refused as for any open file.
TEST(DeleteFileA, Windows95KnowsNoSharedDeletion) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine m(options);
  m.Write("C:\\a.txt", "x");
  HANDLE h =
      CreateFileA("C:\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\a.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  // Exactly the archive attribute shows that the refusal left no pending mark, since a marked file
  // would make this call fail.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA("C:\\a.txt"));
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA("C:\\a.txt"));
}

// Deleting a running program and opening it for writing are both refused, but with different
// errors: ERROR_ACCESS_DENIED for the first and ERROR_SHARING_VIOLATION for the second.
TEST(DeleteFileA, RunningExecutableIsAccessDenied) {
  TempMachine m;
  m.Write("C:\\App\\APP.EXE", "MZ");
  // No program is really started: the child names the file as its module and takes the hold on it,
  // so two bytes of content are enough.
  ChildHolder child([] {
    platform::SetModulePath("C:\\App\\APP.EXE");
    platform::HoldRunningExecutable();
    return true;
  });
  ASSERT_TRUE(child.ready());
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\App\\APP.EXE"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("C:\\App\\APP.EXE", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  HANDLE reader = CreateFileA("C:\\App\\APP.EXE", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, reader);  // reading a running program is allowed
  CloseHandle(reader);
  child.Release();
  EXPECT_TRUE(DeleteFileA("C:\\App\\APP.EXE"));
}

// DeleteFileA keeps "no other process holds anything" from one call to the next only while
// nothing changes: a file another process opens after such an answer, and one that this process
// and another both held when it was given and that this process then closes, are still refused.
TEST(DeleteFileA, FilesHeldByAnotherProcessAfterAClearAnswerAreRefused) {
  TempMachine m;
  for (const char* name : {"C:\\A\\1.txt", "C:\\A\\2.txt", "C:\\A\\3.txt", "C:\\A\\4.txt"}) m.Write(name, "x");
  auto open = [](const char* name) {
    return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  // This success is the clear answer that may be remembered. The child opens 2.txt only
  // afterwards, so the next deletion must notice the change.
  ASSERT_TRUE(DeleteFileA("C:\\A\\1.txt"));  // nothing is held anywhere
  {
    ChildHolder holder([&] { return open("C:\\A\\2.txt") != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(holder.ready());
    SetLastError(kSentinel);
    EXPECT_FALSE(DeleteFileA("C:\\A\\2.txt"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  }
  // The order matters: both processes hold 3.txt when 2.txt is deleted below, then this one closes
  // its handle. An answer that left out 3.txt because this process held it too would now be out of
  // date.
  HANDLE mine = open("C:\\A\\3.txt");
  ASSERT_NE(INVALID_HANDLE_VALUE, mine);
  ChildHolder holder([&] { return open("C:\\A\\3.txt") != INVALID_HANDLE_VALUE; });
  ASSERT_TRUE(holder.ready());
  ASSERT_TRUE(DeleteFileA("C:\\A\\2.txt"));  // the other process holds only a file this one holds
  ASSERT_TRUE(CloseHandle(mine));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\A\\3.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  // A hold elsewhere must block only the file concerned: 3.txt is still held by the child, yet
  // 4.txt can go.
  EXPECT_TRUE(DeleteFileA("C:\\A\\4.txt"));
  holder.Release();
  EXPECT_TRUE(DeleteFileA("C:\\A\\3.txt"));
  EXPECT_FALSE(m.Exists("C:\\A\\3.txt"));
}

// The test opens no handle on the file; the refusal comes from the IsFontLoaded check, which
// DeleteFileNow makes before it asks about open files. Unloading the font is enough to let the
// deletion through.
TEST(DeleteFileA, LoadedFontIsSharingViolation) {
  TempMachine m;
  m.Write("C:\\WINNT\\Fonts\\SAMPLE.TTF", platform::testing::TinyTrueTypeFont());
  ASSERT_NE(0, AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  ASSERT_TRUE(RemoveFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_TRUE(DeleteFileA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
}

TEST(DeleteFileA, FolderRemovedAndMadeAgainBetweenCalls) {
  TempMachine m;
  // Host file systems hand a new folder the number of one just removed; the new folder must be
  // found, not the removed one.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    m.Write("C:\\Dir\\a.txt", "a");
    // Makes C:\Dir the folder the resolver remembers. It is then removed and made again by the
    // next Write, so a descriptor kept from the old folder would not find b.txt. Several rounds
    // are run because reuse of the number is up to the host.
    ASSERT_TRUE(DeleteFileA("C:\\Dir\\a.txt"));
    ASSERT_TRUE(RemoveDirectoryA("C:\\Dir"));
    m.Write("C:\\Dir\\b.txt", "b");
    EXPECT_TRUE(DeleteFileA("C:\\Dir\\b.txt"));
    EXPECT_FALSE(m.Exists("C:\\Dir\\b.txt"));
    ASSERT_TRUE(RemoveDirectoryA("C:\\Dir"));
  }
}

// Nothing a call learnt about a file is trusted by a later one: another process makes it
// read-only between two calls, in the folder just worked in and in the one before it.
TEST(DeleteFileA, FileMadeReadOnlyBetweenCallsIsRefused) {
  TempMachine m;
  m.Write("C:\\A\\1.txt", "1");
  m.Write("C:\\A\\2.txt", "2");
  m.Write("C:\\B\\3.txt", "3");
  // Has the writable state looked at once before it changes, so that a remembered mode would show
  // up as a wrongly allowed deletion.
  EXPECT_EQ(0u, GetFileAttributesA("C:\\A\\2.txt") & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(DeleteFileA("C:\\A\\1.txt"));
  ASSERT_EQ(0, chmod(m.Host("C:\\A\\2.txt").c_str(), 0444));  // as another process would
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA("C:\\A\\2.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  ASSERT_EQ(0, chmod(m.Host("C:\\A\\2.txt").c_str(), 0644));
  ASSERT_TRUE(DeleteFileA("C:\\B\\3.txt"));  // B is the current folder, A the one before it
  m.Write("C:\\A\\4.txt", "4");
  ASSERT_EQ(0, chmod(m.Host("C:\\A\\4.txt").c_str(), 0444));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA("C:\\A\\4.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(m.Exists("C:\\A\\4.txt"));
  EXPECT_TRUE(DeleteFileA("C:\\A\\2.txt"));
}

// One link stands for a file outside the machine's root and the other for a folder, to cover a
// link as the last part of a path and as a part on the way.
TEST(DeleteFileA, HostLinkIsDeletedItselfNeverItsTarget) {
  TempMachine m;
  m.Write("C:\\target.txt", "keep");
  std::string outside = m.root() + "/../outside.txt";
  {
    FILE* f = fopen(outside.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("keep", f);
    fclose(f);
  }
  ASSERT_EQ(0, symlink(outside.c_str(), m.Host("C:\\out").c_str()));
  // The link leads back to the drive's own root, so following it would reach the real target.txt
  // and delete it.
  ASSERT_EQ(0, symlink(m.Host("C:\\").c_str(), m.Host("C:\\loop").c_str()));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\loop\\target.txt"));  // a link on the way is no folder
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  EXPECT_TRUE(m.Exists("C:\\target.txt"));
  // DeleteFileNow skips the read-only, font and in-use checks for a link and unlinks the entry by
  // its leaf name, which on the host removes the link and not the file it names.
  EXPECT_TRUE(DeleteFileA("C:\\out"));
  EXPECT_FALSE(m.Exists("C:\\out"));
  EXPECT_EQ(0, access(outside.c_str(), F_OK));
  unlink(outside.c_str());
}

TEST(FileAttributes, ReadOnlyIsTheOwnerWriteBit) {
  TempMachine m;
  m.Write("C:\\f.txt", "x");
  m.MakeFolder("C:\\Dir");
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA("C:\\F.TXT"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA("C:\\dir"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA("C:\\"));

  // The two attributes go different ways: read-only clears the owner-write bit of the mode, while
  // archive belongs to the attribute store. The query afterwards has to join them again.
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  struct stat st;
  ASSERT_EQ(0, stat(m.Host("C:\\f.txt").c_str(), &st));
  EXPECT_EQ(0u, st.st_mode & S_IWUSR);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesA("C:\\f.txt"));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

  // Clearing it the way the removal pass does: every other attribute unchanged.
  DWORD a = GetFileAttributesA("C:\\f.txt");
  // The call replaces the whole set, so the current attributes are read first and one bit is taken
  // out. Only the owner-write bit comes back: a mode of 0444 becomes 0644.
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", a & ~FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(0, stat(m.Host("C:\\f.txt").c_str(), &st));
  EXPECT_NE(0u, st.st_mode & S_IWUSR);
  EXPECT_TRUE(DeleteFileA("C:\\f.txt"));

  ASSERT_EQ(0, chmod(m.Host("C:\\Dir").c_str(), 0555));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY), GetFileAttributesA("C:\\Dir"));
}

// A missing last name in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder or
// drive gives ERROR_PATH_NOT_FOUND. Query and change must agree on this.
TEST(FileAttributes, MissingPaths) {
  TempMachine m;
  struct Case {
    const char* path;
    DWORD error;
  } cases[] = {
      {"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\Missing\\f.txt", ERROR_PATH_NOT_FOUND},
      {"Z:\\f.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(kSentinel);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.path));
    EXPECT_EQ(c.error, GetLastError());
    SetLastError(kSentinel);
    EXPECT_FALSE(SetFileAttributesA(c.path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(c.error, GetLastError());
  }
}

// The steps build on each other: a.txt replaces b.txt, which then moves to Dir\c.txt, and that
// file must survive the failed move into a missing folder to be opened at the end.
TEST(MoveFileExA, RenamesWithinTheMachine) {
  TempMachine m;
  m.Write("C:\\a.txt", "A");
  m.Write("C:\\b.txt", "B");
  m.MakeFolder("C:\\Dir");
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\b.txt", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("A", m.Read("C:\\b.txt"));
  EXPECT_FALSE(m.Exists("C:\\a.txt"));
  EXPECT_TRUE(MoveFileExA("C:\\b.txt", "C:\\Dir\\c.txt", 0));
  EXPECT_EQ("A", m.Read("C:\\Dir\\c.txt"));
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExA("C:\\b.txt", "C:\\d.txt", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExA("C:\\Dir\\c.txt", "C:\\No\\d.txt", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());

  // The handle does not share deletion, and a rename takes the old name away just as a deletion
  // does, so BlockedForRename refuses it.
  HANDLE h = CreateFileA("C:\\Dir\\c.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExA("C:\\Dir\\c.txt", "C:\\e.txt", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(h);
}

TEST(MoveFileExA, AnotherDriveNeedsCopyAllowed) {
  TempMachine m;
  m.MakeFolder("D:\\");
  m.Write("C:\\a.txt", "A");
  SetLastError(kSentinel);
  // MoveFileExNow compares drive letters, not host devices, so the flag is required even where
  // both drives lie on one host file system.
  EXPECT_FALSE(MoveFileExA("C:\\a.txt", "D:\\a.txt", 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SAME_DEVICE), GetLastError());
  EXPECT_TRUE(m.Exists("C:\\a.txt"));
  EXPECT_FALSE(m.Exists("D:\\a.txt"));
  EXPECT_TRUE(MoveFileExA("C:\\a.txt", "D:\\a.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(m.Exists("C:\\a.txt"));
  EXPECT_EQ("A", m.Read("D:\\a.txt"));
  // A source that cannot be deleted stays, and so does no copy of it.
  m.Write("C:\\b.txt", "B");
  // Sharing for reading lets CopyFileA open the source, so the copy succeeds and it is the
  // deletion of the source that fails. MoveFileExNow saves that error before it deletes the copy,
  // which is why the sharing violation is what the caller sees.
  HANDLE h = CreateFileA("C:\\b.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExA("C:\\b.txt", "D:\\b.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(h);
  EXPECT_TRUE(m.Exists("C:\\b.txt"));
  EXPECT_FALSE(m.Exists("D:\\b.txt"));
}

// The pending operations value, as "|"-joined strings.
std::string PendingOperations() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return "<no key>";
  // Large enough for the biggest list made here: 100 deletions whose entries take 17 or 18 bytes
  // with their two terminators, 1760 in all, and one closing byte. A longer value would fail to be
  // read and come back as "<no value>".
  char data[2048];
  DWORD type = 0, size = sizeof data;
  LONG rc = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  if (type != REG_MULTI_SZ) return "<type " + std::to_string(type) + ">";
  std::string out;
  // Each zero byte becomes a bar, so empty strings and the closing terminator can be seen and
  // compared.
  for (DWORD i = 0; i < size; ++i) out += data[i] ? data[i] : '|';
  return out;
}

TEST(MoveFileExA, DelayUntilRebootRecordsPendingOperationsOnNt) {
  TempMachine m;
  m.Write("C:\\Delme.bat", "x");
  m.Write("C:\\old.txt", "x");
  ASSERT_TRUE(MoveFileExA("C:\\Delme.bat", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // The three bars are the end of the path, the empty second name that means deletion, and the end
  // of the list.
  EXPECT_EQ("\\??\\C:\\Delme.bat|||", PendingOperations());
  ASSERT_TRUE(MoveFileExA("C:\\old.txt", "C:\\new.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  // Adding a pair first drops the list's closing zero, so the earlier deletion keeps two bars. The
  // final two are the end of the new name and the end of the list.
  EXPECT_EQ("\\??\\C:\\Delme.bat||\\??\\C:\\old.txt|\\??\\C:\\new.txt||", PendingOperations());
  EXPECT_TRUE(m.Exists("C:\\Delme.bat"));  // nothing happens before the restart
}

TEST(MoveFileExA, DelayUntilRebootKeepsWhatProcessesAddAtOnce) {
  TempMachine m;
  const int kProcesses = 4, kEach = 25;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    // The children share the machine's registry, so each addition is a read, an extension and a
    // write that may overlap the others'. Without the lock in AddPendingOperation, one process
    // could write back a list that lacks another's entry.
    children[p] = fork();
    if (children[p] == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i)
        ok &= MoveFileExA(("C:\\p" + std::to_string(p) + "_" + std::to_string(i) + ".bat").c_str(), nullptr,
                          MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
      // Ends the child here, so that it neither goes on with the rest of the test nor runs the
      // exit handlers it inherited from the parent.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string pending = PendingOperations();
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kEach; ++i) {
      // Entries of different processes can interleave in any order, so each is searched for by
      // itself. The prefix and the ending bars keep p1_2 from being found inside p1_22.
      std::string entry = "\\??\\C:\\p" + std::to_string(p) + "_" + std::to_string(i) + ".bat||";
      EXPECT_NE(std::string::npos, pending.find(entry)) << entry;
    }
}

TEST(MoveFileExA, DelayUntilRebootIsNotImplementedOn95) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine m(options);
  m.Write("C:\\Delme.bat", "x");
  SetLastError(kSentinel);
  // The refusal comes before either path is looked at or the registry is touched.
  EXPECT_FALSE(MoveFileExA("C:\\Delme.bat", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
}

TEST(CopyFileA, CopiesContentAndHonoursFailIfExists) {
  TempMachine m;
  // More than the 65536-byte buffer of CopyFileA, so the loop has to run again: with full reads it
  // moves 65536 and then 34464 bytes, and the next read of 0 ends it.
  std::string big(100000, 'q');
  m.Write("C:\\src.bin", big);
  m.Write("C:\\dst.bin", "old");
  SetLastError(kSentinel);
  EXPECT_FALSE(CopyFileA("C:\\src.bin", "C:\\dst.bin", TRUE));
  // CopyFileA passes on the error of CREATE_NEW; the same clash in MoveFileExA is reported as
  // ERROR_ALREADY_EXISTS.
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
  EXPECT_EQ("old", m.Read("C:\\dst.bin"));
  EXPECT_TRUE(CopyFileA("C:\\src.bin", "C:\\dst.bin", FALSE));
  EXPECT_EQ(big, m.Read("C:\\dst.bin"));
  SetLastError(kSentinel);
  EXPECT_FALSE(CopyFileA("C:\\none.bin", "C:\\x.bin", FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // The source is resolved before the destination is opened, so a missing source must not leave an
  // empty x.bin behind.
  EXPECT_FALSE(m.Exists("C:\\x.bin"));
}

}  // namespace
