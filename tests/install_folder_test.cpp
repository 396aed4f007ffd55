// SPDX-License-Identifier: MIT
// `tidalix install --install-folder`: the installer's user picks the folder at install time. The
// product goes there in place of the manifest's installFolder, the uninstaller is packed there and
// the Uninstall key starts it from there; a folder that is no absolute Windows path changes nothing.
#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

TEST(InstallFolder, TheProductGoesIntoTheFolderChosenAndIsUninstalledFromThere) {
  TempMachine m;
  m.MakeFolder("D:\\");
  std::string manifest = e2e::Samples() + "/sample-product/manifest.json";
  auto r = e2e::Tidalix({"install", manifest, "--machine", m.root(), "--install-folder", "D:\\Chosen Tools"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("  created folder D:\\Chosen Tools\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  packed D:\\Chosen Tools\\REMOVER.EXE\n"), std::string::npos) << r.out;
  for (const char* file : {"TOOL.EXE", "README.TXT", "Help\\English\\INDEX.TXT", "REMOVER.EXE"})
    EXPECT_TRUE(m.Exists(std::string("D:\\Chosen Tools\\") + file)) << file;
  EXPECT_FALSE(m.Exists("C:\\Program Files\\Sample Tools")) << "the manifest's folder is not the one chosen";
  std::string key =
      e2e::Export(m.root(), "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  EXPECT_NE(key.find("\"UninstallString\"=\"\\\"D:\\\\Chosen Tools\\\\REMOVER.EXE\\\"\""), std::string::npos) << key;

  // Confirmed, Yes for the write-protected README.TXT and for the shared DLL no one else uses.
  r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools"}, {{"TIDALIX_ANSWERS", "OK,YES,YES,OK"}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  for (const char* file : {"TOOL.EXE", "README.TXT", "Help"})
    EXPECT_FALSE(m.Exists(std::string("D:\\Chosen Tools\\") + file)) << file;
}

TEST(InstallFolder, AFolderThatIsNoAbsoluteWindowsPathIsRefusedChangingNothing) {
  for (const char* folder : {"Chosen Tools", "D:Chosen", "\\\\server\\share\\Tools"}) {
    SCOPED_TRACE(folder);
    TempMachine m;
    auto tree = e2e::Tree(m.root());
    std::string reg = e2e::Export(m.root());
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/sample-product/manifest.json", "--machine", m.root(),
                           "--install-folder", folder});
    EXPECT_EQ(r.status, 1) << e2e::Describe(r);
    EXPECT_NE(r.err.find("--install-folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
    EXPECT_EQ(e2e::TreeDiff(tree, e2e::Tree(m.root())), std::vector<std::string>{});
    EXPECT_EQ(e2e::ExportDiff(reg, e2e::Export(m.root())), std::vector<std::string>{});
  }
}

}  // namespace
