// SPDX-License-Identifier: MIT
// Conformance of the attributes beyond read-only: archive, hidden and system, as CreateFileA,
// SetFileAttributesA, GetFileAttributesA and CopyFileA keep them, shared through the host
// entry, and the fallback of a host file system without extended attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::TempMachine;

namespace {

const DWORD kSentinel = 0xdeadbeef;
const DWORD A = FILE_ATTRIBUTE_ARCHIVE, H = FILE_ATTRIBUTE_HIDDEN, S = FILE_ATTRIBUTE_SYSTEM,
            R = FILE_ATTRIBUTE_READONLY, D = FILE_ATTRIBUTE_DIRECTORY, N = FILE_ATTRIBUTE_NORMAL;
const char kStore[] = "user.tidalix.attributes";

// Makes a file through CreateFileA with the given disposition and attributes; the last error.
DWORD Create(const char* path, DWORD disposition, DWORD attributes, bool* made) {
  SetLastError(kSentinel);
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, attributes, nullptr);
  DWORD e = GetLastError();
  *made = h != INVALID_HANDLE_VALUE;
  if (*made) CloseHandle(h);
  return e;
}

bool HostHasStore(const std::string& host) {
  char probe[16];
  return lgetxattr(host.c_str(), kStore, probe, sizeof probe) >= 0 || errno != ENOTSUP;
}

TEST(FileAttributes, SetFileAttributesKeepsArchiveHiddenAndSystem) {
  TempMachine m;
  if (!HostHasStore(m.root())) GTEST_SKIP() << "the host file system keeps no extended attributes";
  m.Write("C:\\f.txt", "x");
  m.MakeFolder("C:\\Dir");
  EXPECT_EQ(A, GetFileAttributesA("C:\\f.txt"));  // a file put there by the host is new
  EXPECT_EQ(D, GetFileAttributesA("C:\\Dir"));
  struct Case {
    const char* path;
    DWORD set, read;
  } cases[] = {
      {"C:\\f.txt", H, H},           {"C:\\f.txt", H | S | A, H | S | A},
      {"C:\\f.txt", R | H, R | H},  // hidden kept on a file made read-only at once
      {"C:\\f.txt", R | S, R | S},  // and changed while it stays read-only
      {"C:\\f.txt", N, N},           {"C:\\f.txt", 0, N},
      {"C:\\f.txt", A | 0x100, A},  // FILE_ATTRIBUTE_TEMPORARY: what the store does not keep is dropped
      {"C:\\Dir", H | A, D | H | A}, {"C:\\Dir", N, D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " set 0x" << std::hex << c.set);
    SetLastError(kSentinel);
    EXPECT_TRUE(SetFileAttributesA(c.path, c.set));
    EXPECT_EQ(kSentinel, GetLastError());
    EXPECT_EQ(c.read, GetFileAttributesA(c.path));
    struct stat st;
    ASSERT_EQ(0, stat(m.Host(c.path).c_str(), &st));
    EXPECT_EQ((c.set & R) != 0, (st.st_mode & S_IWUSR) == 0);  // read-only stays the write bit
  }
}

TEST(FileAttributes, KeptOnTheHostEntryForEveryProcess) {
  TempMachine m;
  if (!HostHasStore(m.root())) GTEST_SKIP() << "the host file system keeps no extended attributes";
  m.Write("C:\\f.txt", "x");
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", H | A));
  char value[16];
  ssize_t n = lgetxattr(m.Host("C:\\f.txt").c_str(), kStore, value, sizeof value);
  ASSERT_GT(n, 0);
  EXPECT_EQ("ah", std::string(value, static_cast<size_t>(n)));
  // What another process wrote is what this one reads; a rename keeps it.
  ASSERT_EQ(0, lsetxattr(m.Host("C:\\f.txt").c_str(), kStore, "s", 1, 0));
  EXPECT_EQ(S, GetFileAttributesA("C:\\f.txt"));
  ASSERT_TRUE(MoveFileExA("C:\\f.txt", "C:\\g.txt", 0));
  EXPECT_EQ(S, GetFileAttributesA("C:\\g.txt"));
  // Back to a new file's attributes: nothing is stored any more.
  ASSERT_TRUE(SetFileAttributesA("C:\\g.txt", A));
  errno = 0;
  EXPECT_LT(lgetxattr(m.Host("C:\\g.txt").c_str(), kStore, value, sizeof value), 0);
  EXPECT_EQ(ENODATA, errno);
  // A value no program wrote reads for the letters it has; one longer than any reads as none.
  struct Case {
    std::string value;
    DWORD read;
  } cases[] = {{"", N}, {"zzh", H}, {"hhhhhhhhhhhhhhhhhhhhhhhhh", A}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(0, lsetxattr(m.Host("C:\\g.txt").c_str(), kStore, c.value.data(), c.value.size(), 0));
    EXPECT_EQ(c.read, GetFileAttributesA("C:\\g.txt"));
  }
}

TEST(CreateFileA, MakesFilesWithTheAttributesAskedAndReplacesHiddenOnlyWhenAsked) {
  TempMachine m;
  if (!HostHasStore(m.root())) GTEST_SKIP() << "the host file system keeps no extended attributes";
  bool made = false;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Create("C:\\h.txt", CREATE_NEW, H, &made));
  ASSERT_TRUE(made);
  EXPECT_EQ(H | A, GetFileAttributesA("C:\\h.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Create("C:\\s.txt", CREATE_ALWAYS, S | H, &made));
  EXPECT_EQ(S | H | A, GetFileAttributesA("C:\\s.txt"));
  struct Case {
    const char* path;
    DWORD disposition, attributes;
    bool made;
    DWORD error, after;
  } cases[] = {
      {"C:\\h.txt", CREATE_ALWAYS, N, false, ERROR_ACCESS_DENIED, H | A},
      {"C:\\h.txt", CREATE_ALWAYS, S, false, ERROR_ACCESS_DENIED, H | A},
      {"C:\\s.txt", CREATE_ALWAYS, H, false, ERROR_ACCESS_DENIED, S | H | A},
      {"C:\\h.txt", OPEN_EXISTING, N, true, ERROR_SUCCESS, H | A},  // only replacing asks
      {"C:\\h.txt", OPEN_ALWAYS, N, true, ERROR_ALREADY_EXISTS, H | A},
      {"C:\\h.txt", CREATE_ALWAYS, H | S, true, ERROR_ALREADY_EXISTS, H | S | A},
      {"C:\\s.txt", CREATE_ALWAYS, S | H, true, ERROR_ALREADY_EXISTS, S | H | A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " disposition " << c.disposition);
    m.Write(c.path, "old");
    EXPECT_EQ(c.error, Create(c.path, c.disposition, c.attributes, &made));
    EXPECT_EQ(c.made, made);
    EXPECT_EQ(c.after, GetFileAttributesA(c.path));
    if (!c.made) {
      EXPECT_EQ("old", m.Read(c.path));  // refused before anything was replaced
    }
  }
  // A plain file replaced with CREATE_ALWAYS takes the attributes asked for.
  m.Write("C:\\p.txt", "x");
  ASSERT_TRUE(SetFileAttributesA("C:\\p.txt", N));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), Create("C:\\p.txt", CREATE_ALWAYS, H, &made));
  EXPECT_EQ(H | A, GetFileAttributesA("C:\\p.txt"));
}

// The file system marks a changed file archive again: a write, or emptying it.
TEST(FileAttributes, AChangedFileIsArchiveAgain) {
  TempMachine m;
  if (!HostHasStore(m.root())) GTEST_SKIP() << "the host file system keeps no extended attributes";
  m.Write("C:\\f.txt", "old");
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", H));
  HANDLE h = CreateFileA("C:\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  char buffer[4];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
  EXPECT_EQ(H, GetFileAttributesA("C:\\f.txt"));  // opening and reading change nothing
  ASSERT_TRUE(WriteFile(h, "new", 3, &n, nullptr));
  EXPECT_EQ(H | A, GetFileAttributesA("C:\\f.txt"));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", H));
  h = CreateFileA("C:\\f.txt", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(H | A, GetFileAttributesA("C:\\f.txt"));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesA("C:\\f.txt", N));
  h = CreateFileA("C:\\f.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_EQ(N, GetFileAttributesA("C:\\f.txt"));  // opened for writing, never written
}

TEST(CopyFileA, TheCopyCarriesTheSourcesAttributesAndIsArchive) {
  TempMachine m;
  if (!HostHasStore(m.root())) GTEST_SKIP() << "the host file system keeps no extended attributes";
  m.Write("C:\\src.txt", "data");
  ASSERT_TRUE(SetFileAttributesA("C:\\src.txt", R | H));
  SetLastError(kSentinel);
  ASSERT_TRUE(CopyFileA("C:\\src.txt", "C:\\dst.txt", TRUE));
  EXPECT_EQ(R | H | A, GetFileAttributesA("C:\\dst.txt"));
  EXPECT_EQ("data", m.Read("C:\\dst.txt"));
  // A hidden target is not replaced by a plain copy.
  m.Write("C:\\plain.txt", "plain");
  m.Write("C:\\hidden.txt", "hidden");
  ASSERT_TRUE(SetFileAttributesA("C:\\hidden.txt", H));
  SetLastError(kSentinel);
  EXPECT_FALSE(CopyFileA("C:\\plain.txt", "C:\\hidden.txt", FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ("hidden", m.Read("C:\\hidden.txt"));
}

// Where the host file system keeps no extended attributes, every file reads as new (archive),
// every folder as a plain folder, and only read-only can change.
TEST(FileAttributes, WithoutAStoreOnlyReadOnlyIsKept) {
  TempMachine m;
  m.Write("C:\\f.txt", "x");
  platform::FailNthCall(platform::HC_XATTR, 1, /*repeat=*/true);  // ENOTSUP, as such a host says
  SetLastError(kSentinel);
  EXPECT_TRUE(SetFileAttributesA("C:\\f.txt", R | H));
  EXPECT_EQ(kSentinel, GetLastError());
  EXPECT_EQ(R | A, GetFileAttributesA("C:\\f.txt"));
  EXPECT_TRUE(SetFileAttributesA("C:\\f.txt", N));
  EXPECT_EQ(A, GetFileAttributesA("C:\\f.txt"));
  bool made = false;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), Create("C:\\h.txt", CREATE_NEW, H, &made));
  EXPECT_TRUE(made);
  EXPECT_EQ(A, GetFileAttributesA("C:\\h.txt"));
  EXPECT_EQ(D, GetFileAttributesA("C:\\"));

  // A store that fails otherwise fails the call, and leaves no file half made.
  platform::ResetHostCalls();
  platform::FailNthCall(platform::HC_XATTR, 1, /*repeat=*/true, EIO);
  SetLastError(kSentinel);
  EXPECT_FALSE(SetFileAttributesA("C:\\f.txt", H));
  EXPECT_EQ(static_cast<DWORD>(ERROR_WRITE_FAULT), GetLastError());
  EXPECT_EQ(static_cast<DWORD>(ERROR_WRITE_FAULT), Create("C:\\n.txt", CREATE_NEW, H, &made));
  EXPECT_FALSE(made);
  EXPECT_FALSE(m.Exists("C:\\n.txt"));
  platform::ResetHostCalls();
}

}  // namespace
