// SPDX-License-Identifier: MIT
// The road of an installer of another toolkit, as the README has an NSIS author take it, on Wine:
// scripts/nsis-road.sh runs the sample products' NSIS installers silently in a fresh prefix of NT 4,
// 95 or Windows 10, those of the 32-bit build or, on Windows 10, the 64-bit build's (Other
// Product per user through MultiUser.nsh, Sample Tools into a folder its user chose), each of
// which counts the shared DLL with Library.nsh and has TIDALIX.EXE pack the uninstaller; then the
// uninstall each Uninstall key's UninstallString names, boxes answered by ANSWER.EXE, and Wine's
// restart. Sample Tools' uninstall leaves the prefix as it was before its installer ran, the
// shared DLL with the count Other Product's installer gave it; Other Product's then leaves the
// prefix as it was made, but for what no uninstaller of whole keys and listed files removes. Last,
// an installer that finds the Uninstall key of another install fails without an uninstaller.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e.h"
#include "tests/wine/prefix_compare.h"

namespace {
using nlohmann::json;
using platform::testing::ReadLines;
using platform::testing::TempMachine;
using wine_road::Comparable;
using wine_road::Diff;
using wine_road::Joined;
using wine_road::Lines;

const std::string Answers = "OK,YES,OK";
const char Chosen[] = "C:\\Sample Tools";

// The same road on a machine: Other Product installed, Sample Tools installed into the folder
// chosen and uninstalled with the same answers; the transcript of its boxes.
std::vector<std::string> MachineTranscript(bool nt) {
  platform::MachineOptions o;
  o.nt = nt;
  TempMachine m(o);
  auto r = e2e::Tidalix({"install", e2e::Samples() + "/other-product/manifest.json", "--machine", m.root()});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  r = e2e::Tidalix(
      {"install", e2e::Samples() + "/sample-product/manifest.json", "--machine", m.root(), "--install-folder", Chosen});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  std::string transcript = m.root() + "/../nsis-compare.jsonl";
  r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools"},
                   {{"TIDALIX_ANSWERS", Answers}, {"TIDALIX_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  return ReadLines(transcript);
}

// A platform of the road: the test's name, nsis-road.sh's names for the platform and the build
// ("32", "64"), whether it is NT, whether the installers are 32-bit ones on a 64-bit Windows, where
// their folders and keys are the WoW64 ones, and whether MultiUser.nsh's per-user install goes to
// the user's own programs folder (Windows 10; NT 4 and 95 have none).
struct Platform {
  const char* test;
  const char* name;
  const char* bits;
  bool nt;
  bool wow64;
  bool userPrograms;
};

void PrintTo(const Platform& p, std::ostream* os) { *os << p.test; }

class NsisRoad : public ::testing::TestWithParam<Platform> {
 protected:
  bool nt() const { return GetParam().nt; }
  bool wow64() const { return GetParam().wow64; }
  bool x64() const { return GetParam().bits == std::string("64"); }
  std::string ProgramFiles() const { return wow64() ? "Program Files (x86)" : "Program Files"; }
  std::string Software() const { return wow64() ? "Software\\\\Wow6432Node" : "Software"; }
  std::string Key(const std::string& subkey) const {
    return "[HKEY_LOCAL_MACHINE\\" + Software() + "\\\\" + subkey + "]";
  }
  std::string Uninstall(const std::string& name) const {
    return Key("Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" + name);
  }
  std::string Count(int count) const {
    return Key("Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs") +
           " \"C:\\\\windows\\\\system32\\\\SAMPLESH.DLL\"=dword:0000000" + std::to_string(count);
  }
  std::string FontsValue() const {
    return std::string("[HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\") + (nt() ? "Windows NT" : "Windows") +
           "\\\\CurrentVersion\\\\Fonts] \"Sample Sans (TrueType)\"=\"SAMPLE.TTF\"";
  }
};

TEST_P(NsisRoad, TheInstallersPackTheUninstallerAndTheUninstallsLeaveNothingOfTheirsBehind) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  std::string out = platform::testing::BinDir() + "/../nsis-road/" + GetParam().test;
  auto road = platform::testing::Run(
      {e2e::fs::path(platform::testing::SourceDir()) / "scripts/nsis-road.sh", out, GetParam().name, GetParam().bits},
      {{"TIDALIX_ANSWERS", Answers}, {"TIDALIX_OTHER_ANSWERS", Answers}});
  ASSERT_EQ(road.status, 0) << e2e::Describe(road);
  auto file = [&](const std::string& name) { return out + "/" + name; };
  auto has = [](const std::set<std::string>& lines, const std::string& prefix) {
    auto it = lines.lower_bound(prefix);
    return it != lines.end() && it->rfind(prefix, 0) == 0;
  };

  // The installers put the files where their user chose, counted the shared DLL (1 + 1) and
  // registered the server themselves; pack wrote the uninstaller and its Uninstall key for the
  // folder chosen.
  std::set<std::string> files = Lines(file("files-installed.txt"));
  for (const char* path : {"drive_c/Sample Tools/README.TXT|51|ro", "drive_c/Sample Tools/Help/English/INDEX.TXT|",
                           "drive_c/Sample Tools/SAMPLSRV.DLL|", "drive_c/Sample Tools/REMOVER.EXE|"})
    EXPECT_TRUE(has(files, path)) << path << "\n" << Joined({files.begin(), files.end()});
  EXPECT_TRUE(has(files, std::string("drive_c/windows/") + (wow64() ? "syswow64" : "system32") + "/SAMPLESH.DLL|63|"));
  std::set<std::string> keys = Lines(file("registry-installed.txt"));
  for (const std::string& line :
       {Count(2), Key("Sample Server"), Uninstall("SampleTools") + " \"DisplayName\"=\"Sample Tools\"",
        Uninstall("SampleTools") + " \"UninstallString\"=\"\\\"C:\\\\Sample Tools\\\\REMOVER.EXE\\\"\"",
        Uninstall("SampleTools") + " \"InstallLocation\"=\"C:\\\\Sample Tools\"",
        Uninstall("OtherProduct") + " \"DisplayName\"=\"Other Product\""})
    EXPECT_TRUE(keys.count(line)) << line << "\n" << Joined({keys.begin(), keys.end()});
  EXPECT_EQ(ReadLines(file("programs.log")), (std::vector<std::string>{"Other Product\r", "Sample Tools\r"}));
  EXPECT_EQ(ReadLines(file("uninstall.command")), std::vector<std::string>{"\"C:\\Sample Tools\\REMOVER.EXE\""});
  // The uninstaller of the installer's build: x86, or x86-64 from the 64-bit TIDALIX.EXE that
  // Tidalix.nsh takes with TIDALIX_X64.
  EXPECT_EQ(wine_road::PeMachine(file("REMOVER.EXE")), x64() ? 0x8664u : 0x14Cu);
  // Per user: on NT 4 and 95, which MultiUser.nsh gives no folder of the user's, Program Files.
  std::string other = ReadLines(file("other-uninstall.command")).at(0);
  if (GetParam().userPrograms) {
    EXPECT_EQ(other.rfind("\"C:\\users\\", 0), 0u) << other;
    EXPECT_NE(other.find("\\AppData\\Local\\Programs\\Other Product\\UNINST.EXE\""), std::string::npos) << other;
  } else {
    EXPECT_EQ(other, "\"C:\\Program Files\\Other Product\\UNINST.EXE\"");
  }

  // Sample Tools' uninstall: confirmed, Yes for the write-protected README.TXT, the completion;
  // the boxes those of the machine's road into the same folder.
  EXPECT_EQ(ReadLines(file("uninstall.status")), std::vector<std::string>{"0"});
  std::vector<std::string> transcript = ReadLines(file("transcript.jsonl"));
  ASSERT_EQ(transcript.size(), 4u) << Joined(transcript);
  EXPECT_EQ(Comparable(transcript, wow64()), Comparable(MachineTranscript(nt())));
  EXPECT_TRUE(has(Lines(file("files-uninstalled.txt")), "drive_c/Delme.bat|"));

  // After the restart the prefix is as before Sample Tools' installer ran: the shared DLL stays
  // with Other Product's count of 1; left is the font's value (the uninstaller removes whole keys)
  // and, on 95, the WININIT.INI Wine carried out, kept as wininit.bak.
  std::set<std::string> beforeFiles = Lines(file("files-before.txt"));
  std::vector<std::string> diff = Diff(beforeFiles, Lines(file("files-restarted.txt")));
  std::vector<std::string> expect;
  if (!nt()) expect.push_back("+ drive_c/windows/wininit.bak|28|rw");
  EXPECT_EQ(diff, expect) << Joined(diff);
  std::set<std::string> restartedKeys = Lines(file("registry-restarted.txt"));
  diff = Diff(Lines(file("registry-before.txt")), restartedKeys);
  EXPECT_EQ(diff, std::vector<std::string>{"+ " + FontsValue()}) << Joined(diff);
  EXPECT_TRUE(restartedKeys.count(Count(1))) << Joined({restartedKeys.begin(), restartedKeys.end()});

  // Other Product's uninstall: confirmed, Yes to deleting the shared DLL no one uses any more, the
  // completion. Then the prefix is as it was made, but for the font's value, the SharedDLLs key
  // Library.nsh made (a fresh Wine prefix has none; Windows always has one), on a 64-bit Windows
  // the user's own programs folder that the per-user install made (a folder of the shell's, as
  // Windows keeps it), and on 95 wininit.bak. The NetworkCards key Wine drops on the first program
  // run in a new prefix, whatever the program.
  EXPECT_EQ(ReadLines(file("other-uninstall.status")), std::vector<std::string>{"0"});
  std::vector<json> boxes = Comparable(ReadLines(file("other-transcript.jsonl")));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]["text"], "This removes Other Product from your computer.\nPress OK to go on.");
  EXPECT_NE(
      boxes[1]["text"].get<std::string>().find("no longer used by any program:\nC:\\windows\\system32\\SAMPLESH.DLL"),
      std::string::npos)
      << boxes[1];
  EXPECT_EQ(boxes[1]["answer"], 6);
  EXPECT_EQ(boxes[2]["text"], "Other Product has been removed.");
  std::set<std::string> pristineFiles = Lines(file("files-pristine.txt"));
  diff = Diff(pristineFiles, Lines(file("files-other-restarted.txt")));
  expect.clear();
  if (!nt()) expect.push_back("+ drive_c/windows/wininit.bak|28|rw");
  if (GetParam().userPrograms) {
    ASSERT_EQ(diff.size(), 1u) << Joined(diff);
    EXPECT_EQ(diff[0].rfind("+ drive_c/users/", 0), 0u) << diff[0];
    EXPECT_NE(diff[0].find("/AppData/Local/Programs|d"), std::string::npos) << diff[0];
  } else {
    EXPECT_EQ(diff, expect) << Joined(diff);
  }
  diff = Diff(Lines(file("registry-pristine.txt")), Lines(file("registry-other-restarted.txt")));
  expect = {"- [HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards]",
            "+ " + FontsValue(), "+ " + Key("Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs")};
  std::sort(diff.begin(), diff.end());
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(diff, expect) << Joined(diff);

  // Then an Uninstall key SampleTools of another install: pack refuses to take it over, so the
  // installer, which copied the files before it, stops with its error level and no uninstaller.
  EXPECT_EQ(ReadLines(file("refused.status")), std::vector<std::string>{"2"});
  files = Lines(file("files-refused.txt"));
  std::string folder = "drive_c/" + ProgramFiles() + "/Sample Tools/";
  EXPECT_TRUE(has(files, folder + "TOOL.EXE|")) << Joined({files.begin(), files.end()});
  EXPECT_FALSE(has(files, folder + "REMOVER.EXE|")) << Joined({files.begin(), files.end()});
  keys = Lines(file("registry-refused.txt"));
  EXPECT_TRUE(keys.count(Uninstall("SampleTools") + " \"UninstallString\"=\"C:\\\\Elsewhere\\\\UNINST.EXE\""))
      << Joined({keys.begin(), keys.end()});
  EXPECT_FALSE(keys.count(Uninstall("SampleTools") + " \"DisplayName\"=\"Sample Tools\""));
}

// README.md shows an NSIS author the whole sample script: the one the build makes the installer of.
TEST(NsisSample, TheReadmeShowsTheWholeScriptTheInstallerIsBuiltFrom) {
  std::string source = platform::testing::SourceDir();
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::string script = read(source + "/samples/nsis/SampleTools.nsi");
  ASSERT_FALSE(script.empty());
  std::string readme = read(source + "/README.md");
  EXPECT_NE(readme.find("```nsis\n" + script + "```\n"), std::string::npos)
      << "README.md's NSIS script is not samples/nsis/SampleTools.nsi";
}

INSTANTIATE_TEST_SUITE_P(Platforms, NsisRoad,
                         ::testing::Values(Platform{"NT", "nt", "32", true, false, false},
                                           Platform{"Win95", "95", "32", false, false, false},
                                           Platform{"Win10", "win10", "32", true, true, true},
                                           Platform{"Win10x64", "win10", "64", true, false, true}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
