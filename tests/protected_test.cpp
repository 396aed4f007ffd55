// SPDX-License-Identifier: MIT
// What the tool refuses to change on a machine unless asked with --force: a protected key that
// `tidalix reg import` would write into, and a system file (the command interpreter among them)
// that `tidalix pack --out` would replace. Refused, nothing changes and the message names the key
// or the file and the option.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

TEST(RegImport, WritesIntoAProtectedKeyOnlyWithForce) {
  TempMachine m;
  e2e::ManifestDir dir;
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  auto r = e2e::Tidalix({"reg", "protect", m.root(), key});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string reg = dir.Write("shared.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n\r\n[" + key +
                                                "]\r\n\"C:\\\\WINNT\\\\System32\\\\X.DLL\"=dword:00000001\r\n");
  std::string before = e2e::Export(m.root());
  r = e2e::Tidalix({"reg", "import", m.root(), reg});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tidalix reg import: " + reg + ": line 6: " + key +
                       " is a protected key, which grants only reading; nothing is imported (--force writes into "
                       "protected keys)\n");
  EXPECT_EQ(e2e::Export(m.root()), before);
  r = e2e::Tidalix({"reg", "import", m.root(), reg, "--force"});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(e2e::Export(m.root(), key).find("\"C:\\\\WINNT\\\\System32\\\\X.DLL\"=dword:00000001"), std::string::npos);
}

TEST(PackOut, ReplacesAFileOfTheWindowsOrSystemFolderOnlyWithForce) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT" : "95");
    platform::MachineOptions o;
    o.nt = nt;
    TempMachine m(o);
    std::string windows = nt ? "C:\\WINNT" : "C:\\WINDOWS", system = nt ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM";
    std::string interpreter = nt ? system + "\\CMD.EXE" : windows + "\\COMMAND.COM";
    m.Write(windows + "\\NOTEPAD.EXE", "notepad");
    m.Write(system + "\\HELPER.DLL", "helper");
    m.Write(windows + "\\Fonts\\OLD.EXE", "old");
    struct Case {
      std::string out;
      std::string refused;  // what the message says of the file; "" when it is written
    } cases[] = {
        {interpreter, interpreter + ": is the command interpreter of the computer"},
        {"c:/" + windows.substr(3) + "/./" + interpreter.substr(windows.size() + 1),
         interpreter + ": is the command interpreter of the computer"},
        {windows + "\\NOTEPAD.EXE", windows + "\\NOTEPAD.EXE: is a system file (in the Windows folder)"},
        {system + "\\HELPER.DLL", system + "\\HELPER.DLL: is a system file (in the System folder)"},
        {system + "\\NEWUNINS.EXE", ""},     // a new file replaces nothing
        {windows + "\\Fonts\\OLD.EXE", ""},  // a folder below the Windows folder is not the Windows folder
        {"C:\\Program Files\\X\\UNINST.EXE", ""},
    };
    std::string manifest = e2e::Samples() + "/other-product/manifest.json";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.out);
      auto before = e2e::Tree(m.root());
      auto r = e2e::Tidalix({"pack", manifest, "--out", c.out, "--machine", m.root(), "--no-key"});
      if (c.refused.empty()) {
        EXPECT_EQ(r.status, 0) << e2e::Describe(r);
        continue;
      }
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "tidalix pack: --out " + c.refused + "; --force replaces it anyway\n");
      EXPECT_TRUE(e2e::TreeDiff(before, e2e::Tree(m.root())).empty());
    }
    auto r = e2e::Tidalix({"pack", manifest, "--out", interpreter, "--machine", m.root(), "--force", "--no-key"});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(m.Read(interpreter).find("Other Product Uninstall") != std::string::npos)
        << "replaced by the uninstaller";
  }
}

}  // namespace
