// The path resolver against a temporary machine: drive folders, case, "." and "..", both
// separators, relative paths, host links and the remembered folder.
#include "platform/core/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

TEST(HostToWindows, OnlyPathsOfTheDrives) {
  TempMachine m;
  EXPECT_EQ("C:\\", platform::HostToWindows(m.root() + "/drive_c"));
  EXPECT_EQ("C:\\A\\b.txt", platform::HostToWindows(m.root() + "/drive_c/A/b.txt"));
  EXPECT_EQ("", platform::HostToWindows(m.root() + "/registry.db"));
  EXPECT_EQ("", platform::HostToWindows(m.root() + "/drive_cc/x"));
  EXPECT_EQ("", platform::HostToWindows("/etc/passwd"));
}

}  // namespace
