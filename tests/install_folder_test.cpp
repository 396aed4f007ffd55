// SPDX-License-Identifier: MIT
// `tidalix install --install-folder`: the installer's user picks the folder at install time. The
// product goes there in place of the manifest's installFolder, the uninstaller is packed there and
// the Uninstall key starts it from there; a folder that is no absolute Windows path changes nothing.
// {InstallFolder} in a shortcut's target or folder, a registry value or a file's folder follows the
// folder taken, by `install` and by `pack` alike.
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

// A product whose paths name its install folder only through {InstallFolder}.
std::string InstallFolderManifest() {
  return R"({
  "product": "Placed Tools", "installFolder": "{ProgramFiles}\\Placed Tools", "uninstaller": "UNINST.EXE",
  "uninstallKey": "PlacedTools", )" +
         e2e::EnglishTexts("Placed Tools") + R"(,
  "files": [
    {"name": "TOOL.EXE", "source": "tool.exe"},
    {"folder": "{InstallFolder}\\Data", "name": "DATA.TXT", "source": "data.txt"}
  ],
  "shortcuts": [
    {"folder": "{Programs}\\Placed Tools", "name": "Tool.lnk", "target": "{InstallFolder}\\TOOL.EXE"},
    {"folder": "{InstallFolder}", "name": "Data.lnk", "target": "{InstallFolder}\\Data\\DATA.TXT"}
  ],
  "registry": [
    {"root": "HKEY_LOCAL_MACHINE", "subkey": "Software\\Placed Tools",
     "values": {"Path": "{InstallFolder}", "Data": "{InstallFolder}\\Data\\DATA.TXT"}}
  ]
})";
}

TEST(InstallFolder, PathsWrittenWithThePlaceholderNameTheFolderTakenAndTheUninstallRemovesThemAll) {
  struct Case {
    const char* command;  // "install", or "pack" after the files were put in place by hand
    const char* chosen;   // --install-folder, "" for none
    const char* folder;   // the folder the product ends up in
  };
  const Case cases[] = {
      {"install", "", "C:\\Program Files\\Placed Tools"},
      {"install", "D:\\Chosen Place", "D:\\Chosen Place"},
      {"pack", "", "C:\\Program Files\\Placed Tools"},
      {"pack", "D:\\Chosen Place", "D:\\Chosen Place"},
  };
  e2e::ManifestDir dir;
  const std::string manifest = dir.Write("manifest.json", InstallFolderManifest());
  dir.Write("tool.exe", "MZ tool");
  dir.Write("data.txt", "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " --install-folder '" + c.chosen + "'");
    TempMachine m;
    m.MakeFolder("D:\\");
    const std::string folder = c.folder, programs = "C:\\WINNT\\Profiles\\User\\Start Menu\\Programs";
    std::string escaped;  // as the registry export and the dump write it
    for (char ch : folder) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    auto tree = e2e::Tree(m.root());
    std::string reg = e2e::Export(m.root());
    if (std::string(c.command) == "pack") {
      // What an installer of its own put in place before it packs the uninstaller.
      m.Write(folder + "\\TOOL.EXE", "MZ tool");
      m.Write(folder + "\\Data\\DATA.TXT", "data");
      m.Write(folder + "\\Data.lnk", "[Shortcut]\r\nTarget=" + folder + "\\Data\\DATA.TXT\r\n");
      m.Write(programs + "\\Placed Tools\\Tool.lnk", "[Shortcut]\r\nTarget=" + folder + "\\TOOL.EXE\r\n");
    }
    std::vector<std::string> args = {c.command, manifest, "--machine", m.root()};
    if (*c.chosen) args.insert(args.end(), {"--install-folder", c.chosen});
    auto r = e2e::Tidalix(args);
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    // {InstallFolder}\TOOL.EXE is the .\TOOL.EXE the product installs.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    ASSERT_TRUE(m.Exists(folder + "\\UNINST.EXE"));
    if (std::string(c.command) == "install") {
      EXPECT_EQ(m.Read(programs + "\\Placed Tools\\Tool.lnk"), "[Shortcut]\r\nTarget=" + folder + "\\TOOL.EXE\r\n");
      EXPECT_EQ(m.Read(folder + "\\Data.lnk"), "[Shortcut]\r\nTarget=" + folder + "\\Data\\DATA.TXT\r\n");
      EXPECT_EQ(m.Read(folder + "\\Data\\DATA.TXT"), "data");
      std::string key = e2e::Export(m.root(), "HKEY_LOCAL_MACHINE\\Software\\Placed Tools");
      EXPECT_NE(key.find("\"Path\"=\"" + escaped + "\""), std::string::npos) << key;
      EXPECT_NE(key.find("\"Data\"=\"" + escaped + "\\\\Data\\\\DATA.TXT\""), std::string::npos) << key;
    }
    // The block lists the data folder below the install folder and the shortcut in it as placed.
    r = e2e::Tidalix({"dump", m.root(), folder + "\\UNINST.EXE"});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("folder \".\\\\Data\" name \"DATA.TXT\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("folder \"" + escaped + "\" name \"Data.lnk\""), std::string::npos) << r.out;

    r = e2e::Tidalix({"uninstall", m.root(), "Placed Tools"}, {{"TIDALIX_ANSWERS", "OK,OK"}});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    // The restart takes the batch file the uninstaller's self-deletion leaves to it.
    r = e2e::Tidalix({"machine", "reboot", m.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(e2e::TreeDiff(tree, e2e::Tree(m.root())), std::vector<std::string>{});
    EXPECT_EQ(e2e::ExportDiff(reg, e2e::Export(m.root())), std::vector<std::string>{});
  }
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
