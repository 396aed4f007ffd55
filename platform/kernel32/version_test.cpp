// SPDX-License-Identifier: MIT
// Conformance of GetVersionExA, GetModuleFileNameA and GetModuleHandleA.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/process.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::TempMachine;

namespace {

// Checks the version and module calls against a temporary machine and a module path chosen by the
// test. GetVersionExA answers from the current machine, so its cases build a TempMachine first;
// the module calls answer from the path last given to SetModulePath, and both tests that set one
// end with it empty. The last error is set to kSentinel before a call, so that a success can be
// shown to leave it alone and a failure to replace it.
const DWORD kSentinel = 0xdeadbeef;

TEST(GetVersionExA, ReportsThePlatformOfTheMachine) {
  struct Case {
    bool nt;
    DWORD platformId, build;
  } cases[] = {{true, VER_PLATFORM_WIN32_NT, 1381}, {false, VER_PLATFORM_WIN32_WINDOWS, 0x040003B6}};  // 4.00.950
  for (const Case& c : cases) {
    platform::MachineOptions options;
    options.nt = c.nt;
    TempMachine m(options);
    for (DWORD size : {DWORD{sizeof(OSVERSIONINFOA)}, DWORD{sizeof(OSVERSIONINFOEXA)}}) {
      SCOPED_TRACE(testing::Message() << "nt " << c.nt << " size " << size);
      OSVERSIONINFOEXA info;
      // The 0xcc fill shows what the call writes: szCSDVersion[0] must turn to 0, while
      // wServicePackMajor, which starts at offset 148, must stay 0xcccc when the caller states the
      // 148-byte size.
      std::memset(&info, 0xcc, sizeof info);
      info.dwOSVersionInfoSize = size;
      SetLastError(kSentinel);
      ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
      EXPECT_EQ(kSentinel, GetLastError());
      EXPECT_EQ(4u, info.dwMajorVersion);
      EXPECT_EQ(0u, info.dwMinorVersion);
      EXPECT_EQ(c.build, info.dwBuildNumber);
      EXPECT_EQ(c.platformId, info.dwPlatformId);
      EXPECT_EQ(0, info.szCSDVersion[0]);
      if (size == sizeof(OSVERSIONINFOA)) {
        EXPECT_EQ(0xccccu, info.wServicePackMajor);  // not written
      }
    }
  }
  EXPECT_EQ(148u, sizeof(OSVERSIONINFOA));
  EXPECT_EQ(156u, sizeof(OSVERSIONINFOEXA));
}

TEST(GetVersionExA, OtherStructureSizesFail) {
  TempMachine m;
  // Zero, a far too large size, and the neighbours of the two accepted sizes, 148 and 156: the
  // size must match exactly, not merely be large enough.
  for (DWORD size : {0u, 147u, 149u, 155u, 157u, 1000u}) {
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = size;
    SetLastError(kSentinel);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0u, info.dwPlatformId);
  }
}

TEST(GetModuleFileNameA, PathWithTruncation) {
  TempMachine m;
  const std::string path = "C:\\Program Files\\Sample Tools\\UNINST.EXE";
  platform::SetModulePath(path);
  char buf[MAX_PATH];
  SetLastError(kSentinel);
  EXPECT_EQ(path.size(), GetModuleFileNameA(nullptr, buf, MAX_PATH));
  EXPECT_EQ(path, buf);
  EXPECT_EQ(kSentinel, GetLastError());
  // The path has 40 characters, so 41 is the smallest size that takes it whole with its
  // terminator.
  EXPECT_EQ(path.size(), GetModuleFileNameA(GetModuleHandleA(nullptr), buf, static_cast<DWORD>(path.size() + 1)));
  EXPECT_EQ(path, buf);

  // Too small: truncated to the size with its terminator, the size returned.
  std::memset(buf, 'x', sizeof buf);
  SetLastError(kSentinel);
  // Size 10 gives nine characters and a NUL at index 9; index 10 must keep its 'x'.
  EXPECT_EQ(10u, GetModuleFileNameA(nullptr, buf, 10));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(path.substr(0, 9), buf);
  EXPECT_EQ('x', buf[10]);
  SetLastError(kSentinel);
  // A size of 40 has no room for the NUL, so 39 characters are copied and 40 is returned, the same
  // number as on success. Only the last error tells the two apart.
  EXPECT_EQ(static_cast<DWORD>(path.size()), GetModuleFileNameA(nullptr, buf, static_cast<DWORD>(path.size())));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(path.substr(0, path.size() - 1), buf);
  SetLastError(kSentinel);
  // A zero size is refused before any copying, so the buffer keeps the text of the call before.
  EXPECT_EQ(0u, GetModuleFileNameA(nullptr, buf, 0));
  EXPECT_EQ('C', buf[0]);

  platform::SetModulePath("");  // an executable outside the machine
  SetLastError(kSentinel);
  EXPECT_EQ(0u, GetModuleFileNameA(nullptr, buf, MAX_PATH));
  EXPECT_NE(kSentinel, GetLastError());
  EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
}

TEST(GetModuleHandleA, TheRunningModule) {
  TempMachine m;
  platform::SetModulePath("C:\\Tools\\UNINST.EXE");
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_NE(nullptr, self);
  EXPECT_EQ(self, GetModuleHandleA(nullptr));
  EXPECT_EQ(self, GetModuleHandleA("uninst.exe"));
  // A name without an extension matches because ".exe" is appended for a second comparison, which
  // ignores case like the first.
  EXPECT_EQ(self, GetModuleHandleA("UNINST"));
  SetLastError(kSentinel);
  EXPECT_EQ(nullptr, GetModuleHandleA("OTHER.DLL"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  platform::SetModulePath("");
}

}  // namespace
