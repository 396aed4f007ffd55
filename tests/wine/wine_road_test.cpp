// SPDX-License-Identifier: MIT
// The whole road on Wine, an independent Win32: scripts/wine-road.sh installs the sample products
// with TIDALIX.EXE into a fresh prefix reporting NT or Windows 95 (32-bit) or Windows 10 (64-bit,
// with the 32-bit programs in WoW64 or with the 64-bit build's own), uninstalls Sample Tools with
// its boxes answered by ANSWER.EXE, and restarts Wine. The prefix then holds what it held before the install, as a
// machine does after the same road; the boxes Wine showed say what the machine's scripted screen says for the same
// manifest and answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e.h"
#include "tests/wine/prefix_compare.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;
using wine_road::Comparable;
using wine_road::Diff;
using wine_road::Joined;
using wine_road::Lines;
using wine_road::PeMachine;

const std::string Answers = "OK,YES,OK";

// The same road on a machine of the same platform: its transcript.
std::vector<std::string> MachineTranscript(bool nt) {
  platform::MachineOptions o;
  o.nt = nt;
  TempMachine m(o);
  for (const char* product : {"other-product", "sample-product"}) {
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  }
  std::string transcript = m.root() + "/../wine-compare.jsonl";
  auto r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools"},
                        {{"TIDALIX_ANSWERS", Answers}, {"TIDALIX_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  return platform::testing::ReadLines(transcript);
}

// A platform of the road: the test's name for it, the names wine-road.sh takes for the platform
// and the build ("32", "64"), whether it is NT (Windows 10 is), and whether 32-bit programs run on
// a 64-bit Windows, where their folders and keys are the WoW64 ones.
struct Platform {
  const char* test;
  const char* name;
  const char* bits;
  bool nt;
  bool wow64;
};

// How a test's list names its platform.
void PrintTo(const Platform& p, std::ostream* os) { *os << p.test; }

class WineRoad : public ::testing::TestWithParam<Platform> {
 protected:
  bool nt() const { return GetParam().nt; }
  bool wow64() const { return GetParam().wow64; }
  std::string ProgramFiles() const { return wow64() ? "Program Files (x86)" : "Program Files"; }
  // The 32-bit view of HKEY_LOCAL_MACHINE\Software as the registry file names it.
  std::string Software() const { return wow64() ? "Software\\\\Wow6432Node" : "Software"; }
  std::string FontsValue() const {
    return std::string("[HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\") + (nt() ? "Windows NT" : "Windows") +
           "\\\\CurrentVersion\\\\Fonts] \"Sample Sans (TrueType)\"=\"SAMPLE.TTF\"";
  }
};

TEST_P(WineRoad, UninstallingTheSampleProductLeavesThePrefixAsItWas) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb", "convert"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  // The pictures and snapshots stay beside the build for a reader.
  std::string out = platform::testing::BinDir() + "/../wine-road/" + GetParam().test;
  auto road = platform::testing::Run(
      {e2e::fs::path(platform::testing::SourceDir()) / "scripts/wine-road.sh", out, GetParam().name, GetParam().bits},
      {{"TIDALIX_ANSWERS", Answers}});
  ASSERT_EQ(road.status, 0) << e2e::Describe(road);
  auto file = [&](const std::string& name) { return out + "/" + name; };

  std::set<std::string> installedFiles = Lines(file("files-installed.txt"));
  // On a 64-bit Windows the 32-bit install goes to the 32-bit views: Program Files (x86), the
  // system folder that is SysWOW64 on disk, the keys under Wow6432Node.
  EXPECT_TRUE(installedFiles.count("drive_c/" + ProgramFiles() + "/Sample Tools/README.TXT|51|ro"))
      << Joined({installedFiles.begin(), installedFiles.end()});
  EXPECT_TRUE(installedFiles.count(std::string("drive_c/windows/") + (wow64() ? "syswow64" : "system32") +
                                   "/SAMPLESH.DLL|63|rw"))
      << Joined({installedFiles.begin(), installedFiles.end()});
  std::set<std::string> installedKeys = Lines(file("registry-installed.txt"));
  EXPECT_TRUE(installedKeys.count("[HKEY_LOCAL_MACHINE\\" + Software() +
                                  "\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] "
                                  "\"C:\\\\windows\\\\system32\\\\SAMPLESH.DLL\"=dword:00000002"))
      << Joined({installedKeys.begin(), installedKeys.end()});
  EXPECT_TRUE(installedKeys.count("[HKEY_LOCAL_MACHINE\\" + Software() + "\\\\Sample Server]"));
  // The uninstaller packed is the build's own: x86, or x86-64 from the 64-bit TIDALIX.EXE.
  EXPECT_EQ(PeMachine(file("REMOVER.EXE")), GetParam().bits == std::string("64") ? 0x8664u : 0x14Cu);
  EXPECT_EQ(platform::testing::ReadLines(file("programs.log")),
            (std::vector<std::string>{"Other Product\r", "Sample Tools\r"}));

  // Confirmed, Yes for the write-protected README.TXT, the completion acknowledged.
  EXPECT_EQ(platform::testing::ReadLines(file("uninstall.status")), std::vector<std::string>{"0"});
  std::vector<std::string> transcript = platform::testing::ReadLines(file("transcript.jsonl"));
  ASSERT_EQ(transcript.size(), 4u) << Joined(transcript);
  for (int box = 1; box <= 3; ++box) {
    std::error_code ec;
    EXPECT_GT(e2e::fs::file_size(file("box-" + std::to_string(box) + ".png"), ec), 0u) << "box " << box;
  }
  EXPECT_EQ(Comparable(transcript, wow64()), Comparable(MachineTranscript(nt())));

  // Until the restart the batch file stays, named for deletion as the platform names it.
  std::set<std::string> beforeFiles = Lines(file("files-before.txt"));
  std::vector<std::string> files = Diff(beforeFiles, Lines(file("files-uninstalled.txt")));
  // The batch for C:\PROGRA~1\SAMPLE~1\REMOVER.EXE and its marker C:\Delme.run.
  std::vector<std::string> expectFiles = {"+ drive_c/Delme.bat|307|rw"};
  if (!nt()) expectFiles.push_back("+ drive_c/windows/WININIT.INI|28|rw");
  EXPECT_EQ(files, expectFiles) << Joined(files);
  std::set<std::string> beforeKeys = Lines(file("registry-before.txt"));
  std::vector<std::string> keys = Diff(beforeKeys, Lines(file("registry-uninstalled.txt")));
  std::vector<std::string> expectKeys = {"+ " + FontsValue()};
  if (nt())
    expectKeys.push_back(
        "+ [HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Session Manager] "
        "\"PendingFileRenameOperations\"=str(7):\"\\\\??\\\\C:\\\\Delme.bat\\0\\0\"");
  EXPECT_EQ(keys, expectKeys) << Joined(keys);

  // After the restart only the font's value is left (the uninstaller removes whole keys), and on
  // 95 the WININIT.INI that Wine carried out, kept as wininit.bak.
  files = Diff(beforeFiles, Lines(file("files-restarted.txt")));
  expectFiles.clear();
  if (!nt()) expectFiles.push_back("+ drive_c/windows/wininit.bak|28|rw");
  EXPECT_EQ(files, expectFiles) << Joined(files);
  keys = Diff(beforeKeys, Lines(file("registry-restarted.txt")));
  EXPECT_EQ(keys, std::vector<std::string>{"+ " + FontsValue()}) << Joined(keys);
}

INSTANTIATE_TEST_SUITE_P(Platforms, WineRoad,
                         ::testing::Values(Platform{"NT", "nt", "32", true, false},
                                           Platform{"Win95", "95", "32", false, false},
                                           Platform{"Win10", "win10", "32", true, true},
                                           Platform{"Win10x64", "win10", "64", true, false}),
                         [](const auto& info) { return std::string(info.param.test); });

}  // namespace
