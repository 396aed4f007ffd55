// SPDX-License-Identifier: MIT
// Conformance of the special folder locations and the shell's allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/testing.h"
#include "shlobj.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

// Follows a folder path from the registry into an item ID list and back out as text, then releases
// the list through the shell's allocator. The parameterised tests do this on an NT and a Windows
// 95 machine and change the Shell Folders values to see the lookup follow. The plain tests feed
// hand-made lists to SHGetPathFromIDListA and check that shell and task allocator blocks are
// interchangeable.
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct Folder {
  int csidl;
  const char* valueName;  // "Common ..." values live under HKEY_LOCAL_MACHINE
};
// CSIDL_DESKTOP and CSIDL_DESKTOPDIRECTORY share one value, so both must give the same path.
constexpr Folder kFolders[] = {
    {CSIDL_DESKTOP, "Desktop"},
    {CSIDL_DESKTOPDIRECTORY, "Desktop"},
    {CSIDL_FONTS, "Fonts"},
    {CSIDL_PROGRAMS, "Programs"},
    {CSIDL_STARTMENU, "Start Menu"},
    {CSIDL_STARTUP, "Startup"},
    {CSIDL_PERSONAL, "Personal"},
    {CSIDL_APPDATA, "AppData"},
    {CSIDL_LOCAL_APPDATA, "Local AppData"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, "Common Desktop"},
    {CSIDL_COMMON_PROGRAMS, "Common Programs"},
    {CSIDL_COMMON_STARTMENU, "Common Start Menu"},
    {CSIDL_COMMON_STARTUP, "Common Startup"},
};

// Frees a list the way a shell client does. It returns void because the ASSERT macros need that; a
// failed one leaves only this helper, and the calling test goes on.
void Release(LPITEMIDLIST list) {
  LPMALLOC malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  ASSERT_NE(malloc, nullptr);
  malloc->Free(list);
  malloc->Release();
}

// The parameter is the machine's nt flag: true for NT, false for Windows 95.
class SpecialFolders : public ::testing::TestWithParam<bool> {};

TEST_P(SpecialFolders, EachCsidlGivesItsShellFoldersPath) {
  platform::MachineOptions options;
  options.nt = GetParam();
  TempMachine machine(options);
  platform::MachineConfig config;
  config.nt = options.nt;
  // The expected paths are computed from this config, so its platform and Windows directory have
  // to agree with those of the TempMachine.
  config.windows = options.nt ? "C:\\WINNT" : "C:\\WINDOWS";
  const std::vector<platform::ShellFolder> defaults = platform::DefaultShellFolders(config, options.userName);
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.valueName);
    std::string expected;
    for (const platform::ShellFolder& d : defaults)
      if (std::string(d.valueName) == f.valueName) expected = d.path;
    // Stops the test when no default carries this value name, instead of comparing against
    // nothing.
    ASSERT_FALSE(expected.empty());
    LPITEMIDLIST list = nullptr;
    SetLastError(0xdeadbeef);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, f.csidl, &list), S_OK);
    ASSERT_NE(list, nullptr);
    char path[MAX_PATH];
    // With the buffer full of 'x', both the text and its NUL must come from the call.
    std::memset(path, 'x', sizeof path);
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_EQ(std::string(path), expected);
    Release(list);
  }

  // The path follows the registry, not the machine's defaults.
  HKEY key = nullptr;
  // The loop above has already read Fonts on this thread, so its path is remembered. The lookup
  // below gives the new path only if this write makes the remembered one stale.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const char moved[] = "D:\\Elsewhere\\Fonts";
  // The size counts the NUL: 19 bytes for 18 characters.
  ASSERT_EQ(RegSetValueExA(key, "Fonts", 0, REG_SZ, reinterpret_cast<const BYTE*>(moved), sizeof moved), ERROR_SUCCESS);
  RegCloseKey(key);
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_FONTS, &list), S_OK);
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(list, path));
  EXPECT_STREQ(path, moved);
  Release(list);
}

TEST_P(SpecialFolders, AMissingValueOrUnknownCsidlGivesNoList) {
  platform::MachineOptions options;
  options.nt = GetParam();
  TempMachine machine(options);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(key, "Common Programs"), ERROR_SUCCESS);
  RegCloseKey(key);

  // The first id is a known folder whose value was just deleted, hence E_FAIL; the other three are
  // in no table row and fail with E_INVALIDARG before the registry is read.
  struct Case {
    int csidl;
    HRESULT expected;
  } cases[] = {{CSIDL_COMMON_PROGRAMS, E_FAIL}, {0x0001, E_INVALIDARG}, {0x7fff, E_INVALIDARG}, {-1, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csidl);
    // A non-null start value, never dereferenced, shows that the call clears the output even when
    // it fails.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, c.csidl, &list), c.expected);
    EXPECT_EQ(list, nullptr);
  }
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_FONTS, nullptr), E_INVALIDARG);

  // The Shell Folders key itself gone: every lookup fails.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kShellFolders), ERROR_SUCCESS);
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
  // The desktop is a per-user folder, so its lookup now fails at opening the key.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), E_FAIL);
  EXPECT_EQ(list, nullptr);
}

// Runs each TEST_P once per platform, with NT or Win95 as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Platforms, SpecialFolders, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

TEST(SpecialFolders, PathFromListRejectsWhatItCannotRead) {
  // The text starts non-empty, so path[0] being 0 shows that the output is emptied before the null
  // list is refused.
  char path[MAX_PATH] = "unchanged";
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  EXPECT_EQ(path[0], 0);
  // The empty list, and an item that is no path of this shell.
  const BYTE empty[] = {0, 0};
  // The item size is 0, below the minimum of 4 (two size bytes, the tag and a NUL), so the tag is
  // not looked at.
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(empty), path));
  const BYTE foreign[] = {6, 0, 0x1f, 'a', 'b', 'c', 0, 0};
  // Size 6 is long enough, but the tag byte is 0x1f, not 0x31.
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(foreign), path));
  // A tagged item whose text has no NUL inside it.
  const BYTE unterminated[] = {6, 0, 0x31, 'a', 'b', 'c', 0, 0};
  // Size 6 less two size bytes and the tag leaves room for 3 characters, and all 3 are letters.
  // The zeros after them belong to the terminating item and must not count as the NUL.
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(unterminated), path));
  EXPECT_EQ(SHGetMalloc(nullptr), E_INVALIDARG);
}

TEST(SpecialFolders, TheAllocatorIsTheTaskAllocator) {
  TempMachine machine;
  LPMALLOC malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  void* block = malloc->Alloc(64);
  ASSERT_NE(block, nullptr);
  CoTaskMemFree(block);  // a block of the shell's allocator is a task allocator block
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAMS, &list), S_OK);
  // The list is a single block, so one free releases both the item and its terminator.
  CoTaskMemFree(list);
  malloc->Release();
}

}  // namespace
