// SPDX-License-Identifier: MIT
// The path resolver against a temporary machine: drive folders, case, "." and "..", both
// separators, relative paths, host links and the remembered folder.
#include "platform/core/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/core/hostcalls.h"
#include "platform/core/process.h"
#include "platform/testing/testing.h"

using platform::testing::TempMachine;

namespace {

TEST(ResolvePath, FindsComponentsWithoutRegardToCase) {
  TempMachine m;
  m.Write("C:\\Program Files\\Sample Tools\\README.TXT", "x");
  platform::ResolvedPath r;
  ASSERT_EQ(0u, platform::ResolvePath("c:\\program files\\SAMPLE tools\\readme.txt", &r));
  EXPECT_TRUE(r.exists);
  EXPECT_EQ("C:\\Program Files\\Sample Tools\\README.TXT", r.windows);
  EXPECT_EQ(m.Host("C:\\Program Files\\Sample Tools\\README.TXT"), r.host);
}

TEST(ResolvePath, ExactNameWinsOverOneThatDiffersInCase) {
  TempMachine m;
  m.Write("C:\\Dir\\abc", "lower");
  m.Write("C:\\Dir\\ABC", "upper");
  platform::ResolvedPath r;
  ASSERT_EQ(0u, platform::ResolvePath("C:\\Dir\\ABC", &r));
  EXPECT_EQ("C:\\Dir\\ABC", r.windows);
  ASSERT_EQ(0u, platform::ResolvePath("C:\\Dir\\abc", &r));
  EXPECT_EQ("C:\\Dir\\abc", r.windows);
}

TEST(ResolvePath, NormalizesAgainstTheDriveAndTheCurrentDirectory) {
  TempMachine m;
  m.MakeFolder("C:\\A\\B");
  m.MakeFolder("C:\\Top");
  platform::SetCurrentDirectoryPath("C:\\A\\B");
  struct Case {
    const char* path;
    const char* windows;
  } cases[] = {
      {"C:\\..\\..\\Top", "C:\\Top"},
      {"C:/A/./B/..", "C:\\A"},
      {"..\\..\\..\\..", "C:\\"},
      {"sub", "C:\\A\\B\\sub"},
      {"\\Top\\\\", "C:\\Top"},
      {"c:", "C:\\A\\B"},
      {"C:..", "C:\\A"},
      // The last component loses its trailing dots and blanks, any other one a single dot.
      {"C:\\Top\\b.txt. .", "C:\\Top\\b.txt"},
      {"C:\\Top.\\b.txt...", "C:\\Top\\b.txt"},
      {"C:\\Top\\x ", "C:\\Top\\x"},
      {"C:\\Top\\. .", "C:\\Top"},
      {"C:\\Top\\...", "C:\\Top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::ResolvedPath r;
    ASSERT_EQ(0u, platform::ResolvePath(c.path, &r));
    EXPECT_EQ(c.windows, r.windows);
  }
  platform::ResolvedPath r;
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), platform::ResolvePath("D:\\x", &r));  // no drive_d
  m.MakeFolder("D:\\");
  EXPECT_EQ(0u, platform::ResolvePath("d:x", &r));  // another drive: from its root
  EXPECT_EQ("D:\\x", r.windows);
  EXPECT_EQ(m.root() + "/drive_d/x", r.host);
}

// Paths one byte away from the normal form come out as normalization makes them; a normal one
// comes out as it was given.
TEST(NormalizePath, NearlyNormalPathsAreNormalized) {
  TempMachine m;
  struct Case {
    std::string path;
    std::string windows;  // "" for ERROR_INVALID_NAME
  } cases[] = {
      {"C:\\Program Files\\PROGRA~1\\a b.txt", "C:\\Program Files\\PROGRA~1\\a b.txt"},
      {"c:\\A\\B", "C:\\A\\B"},
      {"C:\\A\\\\B", "C:\\A\\B"},
      {"C:\\A/B", "C:\\A\\B"},
      {"C:\\A\\B\\", "C:\\A\\B\\"},
      {"C:\\A.\\B", "C:\\A\\B"},
      {"C:\\A \\B", "C:\\A \\B"},
      {"C:\\A\\B.", "C:\\A\\B"},
      {"C:\\A\\B ", "C:\\A\\B"},
      {"C:\\A\\..\\B", "C:\\B"},
      {"C:\\A\\.\\B", "C:\\A\\B"},
      {"C:\\", "C:\\"},
      {"C:\\A\\B?", ""},
      {"C:\\A\\B\x01", ""},
      {"C:\\A\\" + std::string(MAX_PATH, 'x'), "long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    std::string normal = "unchanged";
    DWORD e = platform::NormalizePath(c.path.c_str(), &normal);
    if (c.windows.empty()) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), e);
    } else if (c.windows == "long") {
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), e);
    } else {
      EXPECT_EQ(0u, e);
      EXPECT_EQ(c.windows, normal);
    }
  }
}

// A path that starts with a folder the resolver remembers takes a shorter way: as it stands when
// the rest is one plain name, else walked from that folder (or from the drive's root, when that
// is the one remembered). It must come out as it does when nothing is remembered, whatever
// follows the folder's text. Each result lands in a ResolvedPath that held another one before.
TEST(ResolvePath, APathInTheRememberedFolderResolvesAsWithNothingRemembered) {
  TempMachine m;
  m.Write("C:\\A\\b.txt", "x");
  m.Write("C:\\top.txt", "x");
  m.Write("C:\\A\\Sub\\Deeper\\d.txt", "x");
  m.MakeFolder("C:\\A\\Sub");
  m.MakeFolder("D:\\Other1");
  m.MakeFolder("D:\\Other2");
  const std::string cases[] = {
      "C:\\A\\b.txt",
      "C:\\A\\B.TXT",
      "C:\\A\\b.txt.",
      "C:\\A\\b.txt ",
      "C:\\A\\.",
      "C:\\A\\..",
      "C:\\A\\Sub",
      "C:\\A\\b?",
      "C:\\A\\b\x01",
      "C:\\A\\Sub/b.txt",
      "C:\\A\\\\b.txt",
      "C:\\Ab.txt",
      "C:\\A\\missing",
      "C:\\A\\caf\xE9",
      "C:\\A\\" + std::string(MAX_PATH, 'x'),
      "C:\\A\\Sub\\..\\b.txt",
      "C:\\A\\Sub\\Deeper\\d.txt",
      "C:\\A\\SUB\\deeper\\D.TXT",
      "C:\\A\\Sub\\Gone\\d.txt",
  };
  for (const char* remembered : {"C:\\A\\b.txt", "C:\\top.txt"})
    for (const std::string& c : cases) {
      SCOPED_TRACE(c.substr(0, 40) + " after " + remembered);
      platform::ResolvedPath cold, warm;
      auto forget = [] {  // no folder of C: remembered
        platform::ResolvedPath other;
        ASSERT_EQ(0u, platform::ResolvePath("D:\\Other1\\f", &other));
        ASSERT_EQ(0u, platform::ResolvePath("D:\\Other2\\f", &other));
      };
      forget();
      DWORD coldError = platform::ResolvePathTrustingFolder(c.c_str(), &cold);
      forget();
      ASSERT_EQ(0u, platform::ResolvePath(remembered, &warm));
      DWORD warmError = platform::ResolvePathTrustingFolder(c.c_str(), &warm);
      EXPECT_EQ(coldError, warmError);
      if (coldError != 0 || warmError != 0) continue;
      EXPECT_EQ(cold.windows, warm.windows);
      EXPECT_EQ(cold.host, warm.host);
      EXPECT_EQ(cold.hostParent, warm.hostParent);
      EXPECT_EQ(cold.leaf, warm.leaf);
      EXPECT_EQ(cold.exists, warm.exists);
      EXPECT_EQ(cold.isDirectory, warm.isDirectory);
      EXPECT_EQ(cold.givenNormal, warm.givenNormal);
      EXPECT_EQ(cold.ino, warm.ino);
    }
}

// Another process removes a remembered folder and makes it again, with what it held, while the
// resolver still trusts the folder it remembers: a deletion's look-up finds the new folders.
TEST(ResolvePath, AFolderRemovedAndMadeAgainByAnotherProcessIsFoundAtItsPath) {
  TempMachine m;
  m.Write("C:\\A\\a.txt", "x");
  m.Write("C:\\A\\B\\f.txt", "old");
  platform::ResolvedPath r;
  ASSERT_EQ(0u, platform::ResolvePathTrustingFolder("C:\\A\\a.txt", &r));  // C:\A remembered
  std::filesystem::remove_all(m.Host("C:\\A"));                            // as another process would, unseen
  m.Write("C:\\A\\B\\f.txt", "new");
  ASSERT_EQ(0u, platform::ResolvePathTrustingFolder("C:\\A\\B\\f.txt", &r));  // walked from C:\A
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(m.Host("C:\\A\\B\\f.txt"), r.host);
  struct stat now;
  ASSERT_EQ(0, ::stat(m.Host("C:\\A\\B\\f.txt").c_str(), &now));
  EXPECT_EQ(now.st_ino, r.ino);
  ASSERT_EQ(0u, platform::ResolvePathTrustingFolder("C:\\A\\a.txt", &r));
  EXPECT_FALSE(r.exists);
}

TEST(ResolvePath, HostLinksAreNeverFollowed) {
  TempMachine m;
  m.MakeFolder("C:\\Real");
  m.Write("C:\\Real\\f.txt", "x");
  std::string outside = m.root() + "/..";
  ASSERT_EQ(0, symlink(outside.c_str(), m.Host("C:\\Out").c_str()));
  ASSERT_EQ(0, symlink(m.Host("C:\\Real").c_str(), m.Host("C:\\Alias").c_str()));
  platform::ResolvedPath r;
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), platform::ResolvePath("C:\\Out\\machine", &r));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), platform::ResolvePath("C:\\Alias\\f.txt", &r));
  ASSERT_EQ(0u, platform::ResolvePath("C:\\alias", &r));  // the link itself: a file of its own
  EXPECT_TRUE(r.exists);
  EXPECT_TRUE(r.isLink);
  EXPECT_FALSE(r.isDirectory);
}

TEST(ResolvePath, RememberedFolderFollowsChangesOnDisk) {
  TempMachine m;
  m.Write("C:\\Dir\\one.txt", "1");
  platform::ResolvedPath r;
  ASSERT_EQ(0u, platform::ResolvePath("C:\\Dir\\one.txt", &r));
  ASSERT_TRUE(r.exists);
  // The folder goes away and another of a different case takes its name.
  ASSERT_EQ(0, std::rename(m.Host("C:\\Dir").c_str(), m.Host("C:\\Old").c_str()));
  m.Write("C:\\DIR\\two.txt", "2");
  ASSERT_EQ(0u, platform::ResolvePath("C:\\Dir\\two.txt", &r));
  EXPECT_TRUE(r.exists);
  EXPECT_EQ("C:\\DIR\\two.txt", r.windows);
  ASSERT_EQ(0u, platform::ResolvePath("C:\\Dir\\one.txt", &r));
  EXPECT_FALSE(r.exists);
  ASSERT_EQ(0, std::rename(m.Host("C:\\DIR").c_str(), m.Host("C:\\Gone").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), platform::ResolvePath("C:\\Dir\\two.txt", &r));
}

// Two folders are remembered; the one remembered first must follow the disk as well once the
// resolver comes back to it, and a descriptor lent from it is lent only while it is the current one.
TEST(ResolvePath, EarlierRememberedFolderFollowsChangesOnDisk) {
  TempMachine m;
  m.Write("C:\\A\\one.txt", "1");
  m.Write("C:\\B\\two.txt", "2");
  platform::ResolvedPath a, b, r;
  ASSERT_EQ(0u, platform::ResolvePath("C:\\A\\one.txt", &a));
  ASSERT_EQ(0u, platform::ResolvePath("C:\\B\\two.txt", &b));
  EXPECT_EQ(-1, platform::LentParentFd(a));
  EXPECT_EQ(b.parentFd, platform::LentParentFd(b));
  ASSERT_EQ(0u, platform::ResolvePath("C:\\A\\one.txt", &r));  // back to the first folder
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(-1, platform::LentParentFd(b));
  EXPECT_EQ(r.parentFd, platform::LentParentFd(r));
  // Another process puts a new folder in A's place while B is the current one.
  ASSERT_EQ(0u, platform::ResolvePath("C:\\B\\two.txt", &b));
  ASSERT_EQ(0, std::rename(m.Host("C:\\A").c_str(), m.Host("C:\\Old").c_str()));
  m.Write("C:\\a\\three.txt", "3");
  ASSERT_EQ(0u, platform::ResolvePath("C:\\A\\one.txt", &r));
  EXPECT_FALSE(r.exists);
  ASSERT_EQ(0u, platform::ResolvePath("C:\\A\\three.txt", &r));
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(m.Host("C:\\a\\three.txt"), r.host);
  ASSERT_EQ(0u, platform::ResolvePath("C:\\B\\two.txt", &r));
  EXPECT_TRUE(r.exists);
}

// Every look the resolver takes at the host goes through the host-call table, and one that fails
// costs that resolution alone: no folder remembered and no listing kept from it hides a name from
// the next one. Each call of each kind a cold resolution makes is failed in turn, on a machine of
// its own so that nothing is remembered from the one before.
TEST(ResolvePath, AFailedHostCallLeavesNothingThatHidesANameLater) {
  const char* const given = "c:\\program files\\SAMPLE~1\\readme.txt";
  for (platform::HostCall kind : {platform::HC_STAT, platform::HC_OPEN, platform::HC_READDIR}) {
    unsigned calls = 0;
    {
      TempMachine m;
      m.Write("C:\\Program Files\\Sample Tools\\README.TXT", "x");
      platform::ResetHostCalls();
      platform::ResolvedPath r;
      ASSERT_EQ(0u, platform::ResolvePath(given, &r));
      ASSERT_TRUE(r.exists);
      calls = platform::HostCallCount(kind);
    }
    ASSERT_GT(calls, 0u) << "kind " << kind;
    for (unsigned n = 1; n <= calls; ++n) {
      TempMachine m;
      m.Write("C:\\Program Files\\Sample Tools\\README.TXT", "x");
      platform::ResetHostCalls();
      platform::FailNthCall(kind, n);
      platform::ResolvedPath r;
      platform::ResolvePath(given, &r);
      ASSERT_GE(platform::HostCallCount(kind), n) << "kind " << kind << ": the failed call was not reached";
      platform::FailNthCall(kind, 0);
      for (bool trusting : {false, true}) {
        DWORD e = trusting ? platform::ResolvePathTrustingFolder(given, &r) : platform::ResolvePath(given, &r);
        ASSERT_EQ(0u, e) << "kind " << kind << ", call " << n;
        EXPECT_TRUE(r.exists) << "kind " << kind << ", call " << n;
        EXPECT_EQ("C:\\Program Files\\Sample Tools\\README.TXT", r.windows) << "kind " << kind << ", call " << n;
      }
    }
  }
  platform::ResetHostCalls();
}

TEST(HostToWindows, OnlyPathsOfTheDrives) {
  TempMachine m;
  EXPECT_EQ("C:\\", platform::HostToWindows(m.root() + "/drive_c"));
  EXPECT_EQ("C:\\A\\b.txt", platform::HostToWindows(m.root() + "/drive_c/A/b.txt"));
  EXPECT_EQ("", platform::HostToWindows(m.root() + "/registry.db"));
  EXPECT_EQ("", platform::HostToWindows(m.root() + "/drive_cc/x"));
  EXPECT_EQ("", platform::HostToWindows("/etc/passwd"));
}

// On a double-byte code page the second byte of a character is part of it: never a separator,
// never a character a name cannot hold, never a letter whose case is folded. The same bytes on a
// single-byte code page are two characters each.
TEST(ResolvePath, DoubleByteCharactersStayWhole) {
  struct Case {
    unsigned codepage;
    std::string name;   // the folder's name on the host
    std::string given;  // how the path names it
    bool found;
  } cases[] = {
      {932, "\x95\x5c\x8e\xa6", "\x95\x5c\x8e\xa6", true},  // second byte 0x5C
      {932, "\x95\x5c", "\x95\x5c", true},                  // ... as the last byte of the name
      {932, "\x83\x7c", "\x83\x7c", true},                  // second byte 0x7C
      {932, "\x83\x41", "\x83\x61", false},                 // second bytes 0x41 and 0x61: two characters
      {932, "\x83\x41x", "\x83\x41X", true},                // a letter after it is still folded
      {936, "\x81\x5c", "\x81\x5c", true},
      {949, "\xb0\x41", "\xb0\x61", false},
      {950, "\xb3\x5c", "\xb3\x5c", true},
      {1252, "\x83\x41", "\x83\x61", true},  // two characters, the second a letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codepage) + " " + c.given);
    platform::MachineOptions options;
    options.codepage = c.codepage;
    TempMachine m(options);
    std::string folder = m.root() + "/drive_c/D/" + c.name;
    m.MakeFolder("C:\\D");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    std::FILE* f = std::fopen((folder + "/F.TXT").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    platform::ResolvedPath r;
    DWORD e = platform::ResolvePath(("C:\\D\\" + c.given + "\\f.txt").c_str(), &r);
    if (c.found) {
      ASSERT_EQ(0u, e);
      EXPECT_TRUE(r.exists);
      EXPECT_EQ("C:\\D\\" + c.name + "\\F.TXT", r.windows);
      EXPECT_EQ(folder + "/F.TXT", r.host);
      ASSERT_EQ(0u, platform::ResolvePath(("C:/D/" + c.given).c_str(), &r));
      EXPECT_TRUE(r.exists && r.isDirectory);
      EXPECT_EQ(folder, r.host);
    } else {
      EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), e);
      ASSERT_EQ(0u, platform::ResolvePath(("C:\\D\\" + c.given).c_str(), &r));
      EXPECT_FALSE(r.exists);
    }
    std::string normal;
    ASSERT_EQ(0u, platform::NormalizePath(("C:\\D\\" + c.given).c_str(), &normal));
    EXPECT_EQ("C:\\D\\" + c.given, normal);
    ASSERT_EQ(0u, platform::NormalizePath(("C:\\D\\" + c.given + "\\").c_str(), &normal));
    EXPECT_EQ("C:\\D\\" + c.given + "\\", normal);
  }
}

// The 8.3 alias of a name with double-byte characters keeps each one whole and as it stands:
// its second byte is not made upper case, and the alias never ends in half a character. The
// alias resolves back to the long name.
TEST(ShortNameOf, DoubleByteCharactersStayWholeInTheAlias) {
  struct Case {
    unsigned codepage;
    std::string name;
    std::string alias;
  } cases[] = {
      // "a" and three characters whose second bytes read as a, b, c: five bytes fit the six.
      {932, "a\x83\x61\x83\x62\x83\x63 long.txt", "A\x83\x61\x83\x62~1.TXT"},
      {932, "\x83\x61\x83\x62\x83\x63\x83\x64x.t\x83\x61x", "\x83\x61\x83\x62\x83\x63~1.T\x83\x61"},
      {936, "\x81\x5b\x81\x5d long", "\x81\x5b\x81\x5dLO~1"},  // second bytes '[' and ']' kept
      {1252, "a\x83\x61\x83\x62\x83\x63 long.txt", "A\x83\x41\x83\x42\x83~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codepage) + " " + c.name);
    platform::MachineOptions options;
    options.codepage = c.codepage;
    TempMachine m(options);
    m.MakeFolder("C:\\D");
    std::string dir = m.root() + "/drive_c/D";
    std::FILE* f = std::fopen((dir + "/" + c.name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(c.alias, platform::ShortNameOf(dir, c.name));
    platform::ResolvedPath r;
    ASSERT_EQ(0u, platform::ResolvePath(("C:\\D\\" + c.alias).c_str(), &r));
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(dir + "/" + c.name, r.host);
  }
}

}  // namespace
