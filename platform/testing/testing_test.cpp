// SPDX-License-Identifier: MIT
// The temporary folder of the test helpers: where it is made, what it writes, and that it goes
// whole, with what was written below it and the folders a test took the bits of.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/testing.h"

namespace {
namespace fs = std::filesystem;

TEST(TempFolder, IsMadeBelowTmpdirWritesBelowItselfAndGoesWhole) {
  platform::testing::TempFolder parent("parent");
  const char* saved = std::getenv("TMPDIR");
  std::string before = saved != nullptr ? saved : "";
  setenv("TMPDIR", parent.dir().c_str(), 1);
  std::string dir;
  {
    platform::testing::TempFolder folder("purpose");
    if (saved != nullptr) setenv("TMPDIR", before.c_str(), 1);
    else unsetenv("TMPDIR");
    dir = folder.dir();
    EXPECT_EQ(fs::path(dir).parent_path(), fs::path(parent.dir()));
    EXPECT_EQ(fs::path(dir).filename().string().rfind("tidalix-purpose-", 0), 0u) << dir;
    EXPECT_TRUE(fs::is_empty(dir));
    std::string written = folder.Write("a/b/c.txt", "content");
    EXPECT_EQ(written, folder.Path("a/b/c.txt"));
    std::stringstream text;
    text << std::ifstream(written).rdbuf();
    EXPECT_EQ(text.str(), "content");
    folder.Write("locked/inner/f.txt", "x");
    fs::permissions(folder.Path("locked/inner"), fs::perms::owner_read);
    fs::permissions(folder.Path("locked"), fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::is_empty(parent.dir()));
}

}  // namespace
