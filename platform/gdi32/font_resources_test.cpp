// SPDX-License-Identifier: MIT
// Font resources: loading and unloading fonts, the in-use answer for a loaded font's file, the
// table shared by every process of the machine, and the reload at the machine's restart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <iterator>
#include <fstream>

#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/inuse.h"
#include "platform/testing/fonts.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

// Checks that adding and removing a font changes what the process, its children and DeleteFileA
// see of that font's file. The tests work on a temporary machine on which two font files are
// written first, one in the Fonts folder and one outside it. Adds and removes go through the Win32
// calls, and the outcome is then read back through the in-use check, the table file under the
// machine's root, or a delete of the font file. Because the table lives in that file and not in
// memory, tests can fork children and look for their changes in the parent.
class FontResources : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Write("C:\\WINNT\\Fonts\\SAMPLE.TTF", platform::testing::TinyTrueTypeFont());
    machine_.Write("C:\\Fonts2\\Other.fon", platform::testing::TinyFontResourceFile());
  }
  // IsFontLoaded takes a host path, so the Windows path is translated by the machine first.
  bool Loaded(const std::string& windowsPath) { return platform::IsFontLoaded(machine_.Host(windowsPath)); }
  // Looks at the file system directly, so a test can tell a missing table file from a table that
  // merely does not list a font.
  bool TableExists() { return ::access((machine_.root() + "/fonts.loaded").c_str(), F_OK) == 0; }

  TempMachine machine_;
};

TEST_F(FontResources, AddThenRemove) {
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  // The odd value acts as a marker: if a successful call touched the last error, the comparison
  // after it would fail.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  // Loading one font must not make the other one count as loaded.
  EXPECT_FALSE(Loaded("C:\\Fonts2\\Other.fon"));
  EXPECT_TRUE(TableExists());

  // Another spelling of the same file names the same font.
  EXPECT_TRUE(RemoveFontResourceA("c:\\winnt\\fonts\\sample.ttf"));
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_FALSE(TableExists()) << "an empty table is no file";
}

// While the font is loaded, DeleteFileA must fail with a sharing violation and leave the file in
// place. Once the font is removed, the same call on the same path succeeds.
TEST_F(FontResources, ALoadedFontsFileIsInUse) {
  ASSERT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(machine_.Exists("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_TRUE(DeleteFileA("C:\\Fonts2\\Other.fon")) << "a font file that is not loaded goes";

  // This remove matches the single add above, so nothing holds the file any more when the delete
  // is tried again.
  ASSERT_TRUE(RemoveFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_TRUE(DeleteFileA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_FALSE(machine_.Exists("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
}

// Loads are counted per file: two adds take two removes, the font stays loaded after the first of
// them, and a third remove finds nothing and returns FALSE.
TEST_F(FontResources, EachAddNeedsItsRemove) {
  ASSERT_EQ(AddFontResourceA("C:\\Fonts2\\Other.fon"), 1);
  ASSERT_EQ(AddFontResourceA("C:\\Fonts2\\Other.fon"), 1);
  EXPECT_TRUE(RemoveFontResourceA("C:\\Fonts2\\Other.fon"));
  EXPECT_TRUE(Loaded("C:\\Fonts2\\Other.fon")) << "still loaded once";
  EXPECT_TRUE(RemoveFontResourceA("C:\\Fonts2\\Other.fon"));
  EXPECT_FALSE(Loaded("C:\\Fonts2\\Other.fon"));
  EXPECT_FALSE(RemoveFontResourceA("C:\\Fonts2\\Other.fon"));
}

// The paths are a missing file in an existing folder, a missing folder, a folder in place of a
// file, and an empty path. For each of them both the add and the remove must fail.
TEST_F(FontResources, FilesThatCannotBeLoadedOrRemoved) {
  struct Case {
    const char* path;
  } cases[] = {{"C:\\WINNT\\Fonts\\MISSING.TTF"}, {"C:\\NoSuchFolder\\A.TTF"}, {"C:\\WINNT\\Fonts"}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(AddFontResourceA(c.path), 0);
    // The test only asks that some error replaces the marker, not which one. This differs from a
    // file that exists but holds no font, where the last error has to stay as it was.
    EXPECT_NE(GetLastError(), 0xdeadbeefu);
    EXPECT_FALSE(RemoveFontResourceA(c.path));
  }
  EXPECT_EQ(AddFontResourceA(nullptr), 0);
  // None of the failed adds may leave a table file behind.
  EXPECT_FALSE(TableExists());
  // An existing file that is not loaded.
  SetLastError(0xdeadbeef);
  // The file exists on the machine but was not added, so the remove has to fail and set an error.
  EXPECT_FALSE(RemoveFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
}

// The in-use check also stands behind file deletion, so its cost matters. The test counts the
// host's open calls to show when the table is read and when a kept answer is used.
TEST_F(FontResources, InUseCheckIsCheap) {
  // Starts the count afresh, so that opens made while the files were set up do not show in it.
  platform::ResetHostCalls();
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_EQ(platform::HostCallCount(platform::HC_OPEN), 0u) << "no table: answered without opening anything";

  ASSERT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  // Taken after a lookup that had a table to read. The six lookups that follow, five for a font
  // that is not loaded and one for a font that is, must leave this number unchanged.
  unsigned opens = platform::HostCallCount(platform::HC_OPEN);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Loaded("C:\\Fonts2\\Other.fon"));
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_EQ(platform::HostCallCount(platform::HC_OPEN), opens) << "an unchanged table is not read again";

  ASSERT_EQ(AddFontResourceA("C:\\Fonts2\\Other.fon"), 1);
  EXPECT_TRUE(Loaded("C:\\Fonts2\\Other.fon")) << "a changed table is read again";
  // The file name alone is not enough for a match: the same name in another folder is a different
  // font.
  EXPECT_FALSE(platform::IsFontLoaded("/somewhere/else/SAMPLE.TTF"));
}

// Makes the first host write fail during the second add. That add must return 0, and the font
// loaded before it must still be listed.
TEST_F(FontResources, FailedTableWriteLeavesTheTableAsItWas) {
  ASSERT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);
  platform::FailNthCall(platform::HC_WRITE, 1);
  EXPECT_EQ(AddFontResourceA("C:\\Fonts2\\Other.fon"), 0);
  // Resets the host call state before the lookups, so that they do not run under the planned
  // failure.
  platform::ResetHostCalls();
  EXPECT_FALSE(Loaded("C:\\Fonts2\\Other.fon"));
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
}

// Runs `body` in a child process of the same machine and returns its exit status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = ::fork();
  // The child leaves through _exit, which skips exit handlers and static destructors and keeps it
  // from running on into the rest of the test.
  if (pid == 0) _exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that was ended by a signal has no exit status and gives -1, which differs from the
  // small numbers the bodies here return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FontResources, TableIsSharedWithOtherProcesses) {
  ASSERT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);
  EXPECT_FALSE(Loaded("C:\\Fonts2\\Other.fon"));  // fills this process's cache
  // Worked out before the fork, so the child can ask about the file by its host path.
  std::string sample = machine_.Host("C:\\WINNT\\Fonts\\SAMPLE.TTF");
  // A failed expectation inside the child would not be recorded in the parent, so the child
  // reports by number: 1, 2 or 3 names the step that failed and 0 means that all three worked.
  int status = InChild([&] {
    if (!platform::IsFontLoaded(sample)) return 1;
    if (AddFontResourceA("C:\\Fonts2\\Other.fon") != 1) return 2;
    if (!RemoveFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF")) return 3;
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(Loaded("C:\\Fonts2\\Other.fon")) << "loaded by the other process";
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF")) << "removed by the other process";
}

// The answer "no font is loaded" is kept from one call to the next only until another process
// loads one, and holds for no other machine.
TEST_F(FontResources, AFontAnotherProcessLoadsIsSeenAtOnce) {
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));  // now answered from what was seen
  // The load happens in a child, so the parent can learn of it only through state shared between
  // the processes, not from its own memory.
  ASSERT_EQ(InChild([] { return AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF") == 1 ? 0 : 1; }), 0);
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  SetLastError(0xdeadbeef);
  // The delete must follow the new state as well, and not the earlier answer that no font is
  // loaded.
  EXPECT_FALSE(DeleteFileA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // Moved to another machine whose count of table writes is the same, the process asks that
  // machine's table: there a font is loaded.
  ASSERT_TRUE(RemoveFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF"));
  // Remembers how far the first machine's count has come, so that the second one can be brought to
  // the same number.
  const uint64_t writes = platform::ReadCounter(platform::kFontTable);
  TempMachine other;
  other.Write("C:\\Fonts2\\Other.fon", platform::testing::TinyFontResourceFile());
  while (platform::ReadCounter(platform::kFontTable) < writes) ASSERT_EQ(AddFontResourceA("C:\\Fonts2\\Other.fon"), 1);
  // The numbers must be equal for the last check to mean anything. If the kept answer were tied to
  // the count alone, the first machine's "not loaded" would then be given for the second machine
  // too.
  ASSERT_EQ(platform::ReadCounter(platform::kFontTable), writes);
  EXPECT_TRUE(platform::IsFontLoaded(other.Host("C:\\Fonts2\\Other.fon")));
}

// Four processes add the same font ten times each, at the same time. An update that read the
// table, changed it and wrote it back without shutting out the others would lose some of the 40
// loads.
TEST_F(FontResources, ConcurrentAddsAreAllKept) {
  constexpr int kChildren = 4, kEach = 10;
  std::vector<pid_t> children;
  // The children are all started before the first one is waited for, so that their adds can
  // overlap.
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int k = 0; k < kEach; ++k)
        if (AddFontResourceA("C:\\Fonts2\\Other.fon") != 1) _exit(1);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each successful remove takes back one add, so the number of removes until the first failure is
  // the number of loads the table kept: 4 * 10 = 40.
  int removed = 0;
  while (RemoveFontResourceA("C:\\Fonts2\\Other.fon")) ++removed;
  EXPECT_EQ(removed, kChildren * kEach) << "no add was lost to another process's update";
}

// Only a file that holds a font is added; for any other AddFontResourceA returns 0 and, as the
// platform documents no error code for it, leaves the last error alone.
TEST_F(FontResources, OnlyAFileThatHoldsAFontIsAdded) {
  using namespace platform::testing;
  std::string ttf = TinyTrueTypeFont();
  // Overwrites bytes in place without changing the length, so that everything after them keeps its
  // offset and only the chosen field is damaged.
  auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
  std::ifstream sample(SourceDir() + "/samples/sample-product/files/sample.ttf", std::ios::binary);
  std::string real((std::istreambuf_iterator<char>(sample)), {});
  // A sample file that could not be opened would read as an empty string; stopping here keeps that
  // from looking like a rejected font.
  ASSERT_GT(real.size(), 1000u);
  // The four bytes are the magic number of the sfnt head table, and "name" is a table tag.
  // Searching for them avoids fixed offsets into the generated font.
  const size_t magic = ttf.find("\x5F\x0F\x3C\xF5"), name = ttf.find("name");
  ASSERT_NE(magic, std::string::npos);
  // Most damaged cases change one field of a good file. For "a table past the end", 12 + 8 skips
  // the 12-byte sfnt header and the tag and checksum of the first table record, which leads to its
  // big-endian offset. The literal ends at its first zero when it becomes a string, so only the
  // top byte turns into 0x7f, which is enough to point far outside the file.
  struct Case {
    const char* what;
    std::string content;
    int added;
  } cases[] = {
      {"a TrueType font", ttf, 1},
      {"the sample product's font", real, 1},
      {"a TrueType collection", TinyFontCollection(), 1},
      {"a raster font", TinyRasterFont(), 1},
      {"a font resource file", TinyFontResourceFile(), 1},
      {"text", "this is no font", 0},
      {"an empty file", "", 0},
      {"an sfnt cut short", ttf.substr(0, 150), 0},
      {"an sfnt without tables", with(ttf, 4, std::string(2, '\0')), 0},
      {"an sfnt without a name table", with(ttf, name, "nome"), 0},
      {"an sfnt whose head has no magic", with(ttf, magic, "MAGI"), 0},
      {"a table past the end", with(ttf, 12 + 8, "\x7f\0\0\0"), 0},
      {"a collection of nothing", with(TinyFontCollection(), 8, std::string(4, '\0')), 0},
      {"a raster font longer than its file", with(TinyRasterFont(), 2, "\xff\xff"), 0},
      {"an executable without fonts", with(TinyFontResourceFile(), 0xC2, "\x03\x80"), 0},
      {"an MZ header alone", std::string("MZ") + std::string(200, '\0'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one path. This works because a case that was loaded is removed again at the
    // end of its round, so the file is not in use when the next content is written.
    machine_.Write("C:\\Fonts2\\CASE.TTF", c.content);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(c.added, AddFontResourceA("C:\\Fonts2\\CASE.TTF"));
    if (c.added == 0) {
      EXPECT_EQ(0xdeadbeefu, GetLastError());
    }
    EXPECT_EQ(c.added == 1, Loaded("C:\\Fonts2\\CASE.TTF"));
    EXPECT_EQ(c.added == 1, RemoveFontResourceA("C:\\Fonts2\\CASE.TTF") != FALSE);
  }
}

// A restart rebuilds the table from the registry: listed fonts that exist are loaded, listed
// entries without a usable font are passed over, and a font loaded earlier but not listed is
// dropped.
TEST_F(FontResources, RestartLoadsTheFontsTheRegistryLists) {
  machine_.Write("C:\\WINNT\\Fonts\\LISTED.TTF", platform::testing::TinyFontCollection());
  machine_.Write("C:\\WINNT\\Fonts\\TEXT.TTF", "listed, but no font");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // REG_SZ data is stored with its terminating zero, hence the length plus one.
  auto set = [&](const char* name, const char* file) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(file),
                             static_cast<DWORD>(std::strlen(file) + 1)),
              ERROR_SUCCESS);
  };
  set("Listed (TrueType)", "LISTED.TTF");  // in the Fonts folder
  set("Other", "C:\\Fonts2\\Other.fon");   // absolute
  set("Gone (TrueType)", "GONE.TTF");      // listed, but no such file
  set("Text (TrueType)", "TEXT.TTF");      // listed, but no font
  RegCloseKey(key);
  ASSERT_EQ(AddFontResourceA("C:\\WINNT\\Fonts\\SAMPLE.TTF"), 1);  // loaded, not listed

  platform::ReloadFontsAtRestart();
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\SAMPLE.TTF")) << "forgotten at the restart";
  EXPECT_TRUE(Loaded("C:\\WINNT\\Fonts\\LISTED.TTF"));
  EXPECT_TRUE(Loaded("C:\\Fonts2\\Other.fon"));
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\GONE.TTF"));
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\TEXT.TTF"));
  // One remove is enough, so the reload counted the listed font as loaded once.
  EXPECT_TRUE(RemoveFontResourceA("C:\\WINNT\\Fonts\\LISTED.TTF"));
  EXPECT_FALSE(Loaded("C:\\WINNT\\Fonts\\LISTED.TTF"));
}

// With nt set to false, the Fonts folder is under C:\WINDOWS and the list is under the Windows
// key, not the Windows NT one. The test makes its own machine because the fixture's is built with
// default options.
TEST(FontResources95, RestartReadsTheWindowsKey) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine machine(options);
  machine.Write("C:\\WINDOWS\\FONTS\\LISTED.TTF", platform::testing::TinyTrueTypeFont());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char file[] = "LISTED.TTF";
  // file is an array, so sizeof counts the terminating zero too: 10 characters and the zero make
  // 11 bytes.
  ASSERT_EQ(RegSetValueExA(key, "Listed (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), sizeof file),
            ERROR_SUCCESS);
  RegCloseKey(key);
  platform::ReloadFontsAtRestart();
  EXPECT_TRUE(platform::IsFontLoaded(machine.Host("C:\\WINDOWS\\FONTS\\LISTED.TTF")));
}

}  // namespace
