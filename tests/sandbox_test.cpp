// The machine is a sandbox: a program a manifest installs and names as its uninstaller runs
// confined to the machine through `tidalix uninstall` and `tidalix run`, and so does everything it
// starts; the uninstaller's own road (its batch file included) still works inside it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

// A shell script installed as HELPER.EXE: it tries to write next to the machine, to read the
// folder the machine lies in, and to write inside the machine, itself and through a child
// process of its own, and writes down what each attempt said.
std::string HelperScript(const std::string& outside) {
  return "#!/bin/sh\n"
         "report=\"$TIDALIX_MACHINE/drive_c/report.txt\"\n"
         "try() { if \"$@\" 2>>\"$report.err\"; then echo \"$1 done\" >> \"$report\"; else echo \"$1 refused\" >> \"$report\"; fi; }\n"
         "write_outside() { echo escaped > '" + outside + "/escaped.txt'; }\n"
         "read_outside() { ls '" + outside + "' > /dev/null; }\n"
         "child_outside() { sh -c \"echo escaped > '" + outside + "/child.txt'\"; }\n"
         "write_inside() { echo stayed > \"$TIDALIX_MACHINE/drive_c/inside.txt\"; }\n"
         "try write_outside; try read_outside; try child_outside; try write_inside\n";
}

std::string Manifest(const e2e::ManifestDir& dir, const std::string& outside) {
  dir.Write("files/helper.exe", HelperScript(outside));
  return dir.Write("manifest.json", R"({
  "product": "Helper Product",
  "installFolder": "{ProgramFiles}\\Helper Product",
  "uninstaller": "UNINST.EXE",
  "uninstallKey": "HelperProduct",
  )" + e2e::EnglishTexts("Helper Product") + R"(,
  "files": [{"folder": ".", "name": "HELPER.EXE", "source": "files/helper.exe"}],
  "registry": [{"root": "HKEY_LOCAL_MACHINE",
                "subkey": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Helper Tool",
                "values": {"DisplayName": "Helper Tool",
                           "UninstallString": "C:\\Program Files\\Helper Product\\HELPER.EXE"}}]
})");
}

TEST(Sandbox, AProgramTheManifestNamesCannotWriteOrReadOutsideTheMachineAndTheProductStillUninstalls) {
  TempMachine m;
  e2e::ManifestDir dir;
  auto pristine = e2e::Tree(m.root());
  std::string registry = e2e::Export(m.root());
  // The folder the machine lies in, and the tests' own temporary folder, are outside it.
  std::string outside = m.root() + "/..";
  auto r = e2e::Tidalix({"install", Manifest(dir, outside), "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);

  for (const char* how : {"uninstall", "run"}) {
    SCOPED_TRACE(how);
    std::remove(m.Host("C:\\report.txt").c_str());
    std::remove(m.Host("C:\\report.txt.err").c_str());
    r = std::string(how) == "uninstall"
            ? e2e::Tidalix({"uninstall", m.root(), "Helper Tool"})
            : e2e::Tidalix({"run", m.root(), "C:\\Program Files\\Helper Product\\HELPER.EXE"});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(m.Read("C:\\report.txt"),
              "write_outside refused\nread_outside refused\nchild_outside refused\nwrite_inside done\n");
    // What the kernel answered each time: EACCES.
    std::string said = m.Read("C:\\report.txt.err");
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    EXPECT_FALSE(e2e::fs::exists(outside + "/escaped.txt"));
    EXPECT_FALSE(e2e::fs::exists(outside + "/child.txt"));
    EXPECT_EQ(m.Read("C:\\inside.txt"), "stayed\n");
  }

  // The product's own uninstaller, and the batch file it leaves to the machine's interpreter, run
  // in the same sandbox and take everything back; the transcript outside the machine is written.
  for (const char* file : {"C:\\report.txt", "C:\\report.txt.err", "C:\\inside.txt"}) std::remove(m.Host(file).c_str());
  std::string transcript = dir.dir() + "/transcript.jsonl";
  r = e2e::Tidalix({"uninstall", m.root(), "Helper Product"},
                   {{"TIDALIX_ANSWERS", "OK,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  std::string folder = m.Host("C:\\Program Files\\Helper Product");
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !e2e::fs::exists(folder); }));
  // The batch file itself goes at the next restart, as on Windows.
  r = e2e::Tidalix({"machine", "reboot", m.root()});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  for (const std::string& d : e2e::TreeDiff(pristine, e2e::Tree(m.root()))) ADD_FAILURE() << "left: " << d;
  EXPECT_EQ(e2e::Export(m.root()), registry);
  EXPECT_EQ(platform::testing::ReadLines(transcript).size(), 2u) << "the confirmation and the closing box";
}

}  // namespace
