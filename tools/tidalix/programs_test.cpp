// SPDX-License-Identifier: MIT
// The list of installed programs: every Uninstall key the system's list shows, wherever the
// machine's registry holds it (HKEY_LOCAL_MACHINE, its Wow6432Node, HKEY_CURRENT_USER).
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/testing.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/run_program.h"
#include "windows.h"

namespace tidalix {
namespace {

using platform::testing::TempMachine;

void AddProduct(uint32_t root, const std::string& place, const std::string& key, const std::string& name) {
  std::string error, sub = place + "\\" + key;
  ASSERT_TRUE(RegWriteValue(root, sub, "DisplayName", REG_SZ, name + '\0', &error)) << error;
  ASSERT_TRUE(RegWriteValue(root, sub, "UninstallString", REG_SZ, "C:\\" + key + "\\UNINST.EXE" + '\0', &error))
      << error;
}

std::string Listed(const std::string& machine) {
  ::testing::internal::CaptureStdout();
  int status = ProgramsCommand(machine);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  return out;
}

TEST(Programs, ListsEveryPlaceTheSystemsListReadsAndLeavesOutSystemComponents) {
  TempMachine m;
  const std::string wow = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  AddProduct(kHKLM, kUninstallKey, "Wide", "Wide Product");
  AddProduct(kHKLM, wow, "Narrow", "narrow Product");
  AddProduct(kHKCU, kUninstallKey, "Mine", "My Product");
  // A component of another product, and a key without a name: neither is shown.
  AddProduct(kHKLM, wow, "Part", "A Part");
  std::string error;
  ASSERT_TRUE(RegWriteValue(kHKLM, wow + "\\Part", "SystemComponent", REG_DWORD, std::string("\x01\0\0\0", 4), &error));
  ASSERT_TRUE(RegWriteValue(kHKCU, std::string(kUninstallKey) + "\\Nameless", "UninstallString", REG_SZ,
                            std::string("C:\\N.EXE\0", 9), &error));
  EXPECT_EQ(Listed(m.root()), "My Product\nnarrow Product\nWide Product\n");

  // A product listed in the 32-bit view and the user's key is uninstalled from there.
  std::string program;
  std::vector<std::string> args;
  ASSERT_TRUE(ProductUninstaller("narrow Product", &program, &args, &error)) << error;
  EXPECT_EQ(program, "C:\\Narrow\\UNINST.EXE");
  ASSERT_TRUE(ProductUninstaller("My Product", &program, &args, &error)) << error;
  EXPECT_EQ(program, "C:\\Mine\\UNINST.EXE");
}

}  // namespace
}  // namespace tidalix
