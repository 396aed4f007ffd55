// SPDX-License-Identifier: MIT
// The prefixes of a run of the tests are copies of one made once per kind (scripts/wine-prefix.sh
// --template, found through TIDALIX_WINE_TEMPLATES): a copy is the prefix as it was made, and
// what is done in one copy reaches neither the template nor any other copy, so that no test sees
// another's leftovers. Skipped where Wine is not installed, or outside a run that made the
// templates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tests/e2e.h"
#include "tests/wine/wine_steps.h"

namespace {

using e2e::OnPath;
using wine_steps::ReadFile;

TEST(WinePrefixTemplate, ACopyIsThePrefixAsMadeAndWhatIsDoneInItStaysInIt) {
  if (OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed";
  const char* templates = std::getenv("TIDALIX_WINE_TEMPLATES");
  std::string made = templates != nullptr ? std::string(templates) + "/nt" : "";
  if (made.empty() || !e2e::fs::exists(made + "/system.reg"))
    GTEST_SKIP() << "no template of this run (ctest makes them first)";
  platform::testing::TempFolder dir("wine-template");
  std::string one = dir.Path("one"), other = dir.Path("other");
  for (const std::string& prefix : {one, other}) {
    auto r = platform::testing::Run(
        {OnPath("bash"), platform::testing::SourceDir() + "/scripts/wine-prefix.sh", prefix, "nt"});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  // The copy is the prefix as made: its registry and the files of C:\ as the template has them.
  for (const char* file : {"system.reg", "user.reg", "drive_c/windows/win.ini"})
    EXPECT_TRUE(ReadFile(one + "/" + file) == ReadFile(made + "/" + file)) << file;

  // A key written in the first copy by a program of its own, and a file of C:\ written over.
  std::map<std::string, std::string> env = {
      {"WINEPREFIX", one}, {"WINEARCH", "win32"}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  auto added = platform::testing::Run(
      {OnPath("wine"), "reg", "add", "HKEY_CURRENT_USER\\Software\\Template Probe", "/v", "Written", "/d", "here", "/f"},
      env);
  ASSERT_EQ(added.status, 0) << e2e::Describe(added);
  auto settled = platform::testing::Run({OnPath("wineserver"), "-w"}, env);
  ASSERT_EQ(settled.status, 0) << e2e::Describe(settled);
  std::ofstream(one + "/drive_c/windows/win.ini", std::ios::app) << "[Template Probe]\r\n";
  ASSERT_NE(ReadFile(one + "/user.reg").find("Template Probe"), std::string::npos);
  ASSERT_NE(ReadFile(one + "/drive_c/windows/win.ini").find("[Template Probe]"), std::string::npos);

  // Neither the template nor the other copy has them.
  for (const std::string& prefix : {made, other}) {
    EXPECT_EQ(ReadFile(prefix + "/user.reg").find("Template Probe"), std::string::npos) << prefix;
    EXPECT_EQ(ReadFile(prefix + "/drive_c/windows/win.ini").find("[Template Probe]"), std::string::npos) << prefix;
  }
}

}  // namespace
