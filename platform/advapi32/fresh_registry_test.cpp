// SPDX-License-Identifier: MIT
// The registry of a new machine, on NT and on the 95 family.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"

#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string String(HKEY root, const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<no key>";
  char data[MAX_PATH] = {0};
  DWORD size = sizeof data, type = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  if (type != REG_SZ || size == 0 || data[size - 1] != 0) return "<not a string>";
  return std::string(data, size - 1);
}

bool Exists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class FreshRegistry : public ::testing::TestWithParam<bool> {};

TEST_P(FreshRegistry, HoldsTheShellFoldersAndTheKeysTheProgramUses) {
  const bool nt = GetParam();
  platform::MachineOptions options;
  options.nt = nt;
  options.userName = "Ada";
  TempMachine machine(options);
  const std::string windows = nt ? "C:\\WINNT" : "C:\\WINDOWS";

  // Every shell folder of the machine is a value, per user or common, and names a folder on disk.
  platform::MachineConfig config;
  config.nt = nt;
  config.windows = windows;
  size_t common = 0;
  for (const platform::ShellFolder& f : platform::DefaultShellFolders(config, "Ada")) {
    SCOPED_TRACE(f.valueName);
    bool isCommon = std::string(f.valueName).rfind("Common ", 0) == 0;
    common += isCommon;
    EXPECT_EQ(String(isCommon ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFolders, f.valueName), f.path);
    EXPECT_TRUE(machine.Exists(f.path));
  }
  EXPECT_EQ(common, 4u);
  EXPECT_EQ(String(HKEY_CURRENT_USER, kShellFolders, "Fonts"), windows + (nt ? "\\Fonts" : "\\FONTS"));
  if (nt) {
    EXPECT_EQ(String(HKEY_CURRENT_USER, kShellFolders, "Desktop"), "C:\\WINNT\\Profiles\\Ada\\Desktop");
  }

  EXPECT_TRUE(Exists("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
  EXPECT_TRUE(Exists("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_TRUE(Exists("SYSTEM\\CurrentControlSet\\Control\\Session Manager"));
  EXPECT_EQ(Exists("Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"), nt);
  EXPECT_EQ(Exists("Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"), !nt);
  EXPECT_EQ(String(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            "C:\\Program Files");
  HKEY classes = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &classes), ERROR_SUCCESS);

  // The shared-file counts are writable as the program opens them.
  HKEY shared = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                          KEY_ALL_ACCESS, &shared),
            ERROR_SUCCESS);
  char name[MAX_PATH];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumValueA(shared, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS)
      << "a fresh machine shares no files";
  RegCloseKey(shared);
}

// A creation that fails at any registry statement (a full disk, say) leaves no machine behind,
// and no half-made one beside it: the machine is built aside and moved into place whole.
TEST(FreshRegistryFailure, AFailedCreationLeavesNothingWhereTheMachineWasToBe) {
  namespace fs = std::filesystem;
  // Of this process alone: other test runs on the same host use the same temporary folder.
  fs::path parent = fs::path(::testing::TempDir()) / ("fresh-registry-failure-" + std::to_string(getpid()));
  fs::remove_all(parent);
  fs::create_directories(parent);
  platform::ResetHostCalls();
  ASSERT_TRUE(platform::CreateMachine((parent / "whole").string(), {}, nullptr));
  unsigned statements = platform::HostCallCount(platform::HC_REGISTRY);
  ASSERT_GT(statements, 10u);
  fs::remove_all(parent / "whole");
  for (unsigned n = 1; n <= statements; ++n) {
    SCOPED_TRACE(n);
    platform::ResetHostCalls();
    platform::FailNthCall(platform::HC_REGISTRY, n);
    std::string error;
    EXPECT_FALSE(platform::CreateMachine((parent / "m").string(), {}, &error));
    EXPECT_NE(error.find("registry"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(parent)) << "something is left beside it";
  }
  platform::ResetHostCalls();
  // An empty folder of the machine's name is taken over by the finished machine.
  fs::create_directories(parent / "m");
  EXPECT_TRUE(platform::CreateMachine((parent / "m").string(), {}, nullptr));
  EXPECT_TRUE(fs::exists(parent / "m" / "machine.ini"));
  EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);
  fs::remove_all(parent);
}

INSTANTIATE_TEST_SUITE_P(Platforms, FreshRegistry, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

}  // namespace
