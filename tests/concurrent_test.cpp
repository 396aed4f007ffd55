// SPDX-License-Identifier: MIT
// Runs at once on one machine: twenty installs, then twenty uninstalls, of products that share
// one library. No count change is lost, no batch file is written over while its batch still
// needs it, and at the end every product, its folder, its uninstaller and the library are gone.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

constexpr int kProducts = 20;

std::string Product(int i) { return "Shared Part " + std::to_string(i); }

TEST(Concurrent, TwentyUninstallsOfProductsSharingALibraryAtOnceLeaveNothing) {
  TempMachine m;
  e2e::ManifestDir dir;
  dir.Write("tool.exe", "tool");
  dir.Write("shared.dll", "the shared library");
  std::vector<std::string> manifests;
  for (int i = 0; i < kProducts; ++i) {
    manifests.push_back(dir.Write("m" + std::to_string(i) + ".json",
                                  R"({"product": ")" + Product(i) + R"(", "installFolder": "C:\\Part)" +
                                      std::to_string(i) + R"(", "uninstallKey": "Part)" + std::to_string(i) + R"(", )" +
                                      e2e::EnglishTexts(Product(i)) + R"(,
      "files": [{"name": "TOOL.EXE", "source": "tool.exe"},
                {"folder": "{System}", "name": "PARTS.DLL", "source": "shared.dll", "flags": ["shared"]}]})"));
  }
  auto treeBefore = e2e::Tree(m.root());
  std::string regBefore = e2e::Export(m.root());

  auto all = [&](const std::function<e2e::RunResult(int)>& run) {
    std::vector<e2e::RunResult> results(kProducts);
    std::vector<std::thread> threads;
    for (int i = 0; i < kProducts; ++i) threads.emplace_back([&, i] { results[i] = run(i); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kProducts; ++i)
      EXPECT_EQ(results[i].status, 0) << Product(i) << "\n" << e2e::Describe(results[i]);
  };
  // The first install finds the library new; the others count it: 20 in all.
  all([&](int i) { return e2e::Tidalix({"install", manifests[i], "--machine", m.root()}); });
  std::string installed =
      e2e::Export(m.root(), "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
  EXPECT_NE(installed.find("\"C:\\\\WINNT\\\\System32\\\\PARTS.DLL\"=dword:00000014"), std::string::npos) << installed;

  // Each confirms with the default button; the last one to count the library down is asked
  // whether to delete it, and its default is Yes.
  all([&](int i) {
    return e2e::Tidalix({"uninstall", m.root(), Product(i)}, {{"TIDALIX_ANSWERS", "ENTER,ENTER,ENTER"}});
  });
  EXPECT_TRUE(platform::testing::WaitUntil(
      [&] {
        for (int i = 0; i < kProducts; ++i)
          if (m.Exists("C:\\Part" + std::to_string(i))) return false;
        return true;
      },
      120))
      << "an uninstaller or its folder is left";
  EXPECT_FALSE(m.Exists("C:\\WINNT\\System32\\PARTS.DLL"));
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "");

  auto reboot = e2e::Tidalix({"machine", "reboot", m.root()});
  ASSERT_EQ(reboot.status, 0) << e2e::Describe(reboot);
  std::vector<std::string> tree = e2e::TreeDiff(treeBefore, e2e::Tree(m.root()));
  EXPECT_EQ(tree, std::vector<std::string>{}) << "every batch file goes at the restart";
  std::vector<std::string> reg = e2e::ExportDiff(regBefore, e2e::Export(m.root()));
  EXPECT_EQ(reg, std::vector<std::string>{});
}

}  // namespace
