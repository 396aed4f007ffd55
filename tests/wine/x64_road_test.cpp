// SPDX-License-Identifier: MIT
// The 64-bit product's road on Wine's 64-bit Windows 10: scripts/wine-road.sh with
// TIDALIX_ROAD_PRODUCT=x64-product has the 32-bit TIDALIX.EXE install Other Product (an x86
// product, so into the 32-bit views) and refuse Sample Tools x64, then the 64-bit TIDALIX.EXE
// install Sample Tools x64 (its files, keys, shared count and server in the 64-bit views), both
// builds list both products, and the 64-bit build uninstalls it with its boxes answered by
// ANSWER.EXE. The prefix then holds what it held before, but for the SharedDLLs key the install
// made in the 64-bit view; the boxes say what a machine's say on the same road.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e.h"
#include "tests/wine/prefix_compare.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;
using wine_road::Diff;
using wine_road::Joined;
using wine_road::Lines;
using wine_road::PeMachine;

const std::string Answers = "OK,YES,OK";

// What both screens tell of a box, its paths read with Wine's system folder for the machine's.
std::vector<json> Comparable(const std::vector<std::string>& transcript) {
  std::vector<json> boxes;
  for (std::string line : transcript) {
    const std::string machine = "C:\\\\WINNT\\\\System32\\\\", wine = "C:\\\\windows\\\\system32\\\\";
    for (size_t at = line.find(machine); at != std::string::npos; at = line.find(machine, at + wine.size()))
      line.replace(at, machine.size(), wine);
    json j = json::parse(line), c;
    c["kind"] = j["kind"];
    if (j["kind"] == "messagebox")
      for (const char* k : {"owner", "caption", "text", "buttons", "answer"}) c[k] = j[k];
    else c["message"] = j["message"];
    boxes.push_back(c);
  }
  return boxes;
}

// The same road on an NT machine, where both products go into its one view: its transcript.
std::vector<std::string> MachineTranscript() {
  TempMachine m;
  for (const char* product : {"other-product", "x64-product"}) {
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  }
  std::string transcript = m.root() + "/../wine-compare-x64.jsonl";
  auto r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools x64"},
                        {{"TIDALIX_ANSWERS", Answers}, {"TIDALIX_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  return platform::testing::ReadLines(transcript);
}

TEST(WineRoadX64, TheSixtyFourBitProductLandsInTheSixtyFourBitViewsAndGoesAgain) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb", "convert"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  std::string out = platform::testing::BinDir() + "/../wine-road/Win10x64Product";
  auto road = platform::testing::Run(
      {e2e::fs::path(platform::testing::SourceDir()) / "scripts/wine-road.sh", out, "win10", "64"},
      {{"TIDALIX_ANSWERS", Answers}, {"TIDALIX_ROAD_PRODUCT", "x64-product"}});
  ASSERT_EQ(road.status, 0) << e2e::Describe(road);
  auto file = [&](const std::string& name) { return out + "/" + name; };

  // The 32-bit build refuses the x64 product, naming the build to use, and changes nothing.
  EXPECT_EQ(platform::testing::ReadLines(file("refused.status")), std::vector<std::string>{"1"});
  std::vector<std::string> refused = platform::testing::ReadLines(file("refused.err"));
  ASSERT_EQ(refused.size(), 2u) << Joined(refused);
  EXPECT_NE(refused[0].find("the product is for x64 (\"architecture\"), and this TIDALIX.EXE is the x86 build; "
                            "install it with the 64-bit TIDALIX.EXE"),
            std::string::npos)
      << refused[0];
  EXPECT_EQ(refused[1].rfind("tidalix install: nothing was changed", 0), 0u) << refused[1];

  // Installed: the 64-bit folders and keys, none of the 32-bit views'.
  std::vector<std::string> files = Diff(Lines(file("files-before.txt")), Lines(file("files-installed.txt")));
  std::set<std::string> installedFiles(files.begin(), files.end());
  for (const char* path :
       {"+ drive_c/Program Files/Sample Tools x64/TOOL64.EXE|32|rw",
        "+ drive_c/Program Files/Sample Tools x64/README.TXT|94|rw", "+ drive_c/Program Files/Sample Tools x64|d"})
    EXPECT_TRUE(installedFiles.count(path)) << path << "\n" << Joined(files);
  for (const std::string& f : files) {
    EXPECT_EQ(f.find("(x86)"), std::string::npos) << f;
    EXPECT_EQ(f.find("syswow64"), std::string::npos) << f;
  }
  EXPECT_EQ(PeMachine(file("REMOVER.EXE")), 0x8664u);
  std::vector<std::string> keys = Diff(Lines(file("registry-before.txt")), Lines(file("registry-installed.txt")));
  std::set<std::string> installedKeys(keys.begin(), keys.end());
  const std::string uninstall =
      "+ [HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\SampleToolsX64] ";
  for (const std::string& line : std::vector<std::string>{
           "+ [HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] "
           "\"C:\\\\windows\\\\system32\\\\SAMPLE64.DLL\"=dword:00000001",
           std::string("+ [HKEY_LOCAL_MACHINE\\Software\\\\Sample Server x64] \"Bits\"=dword:00000040"),
           std::string("+ [HKEY_LOCAL_MACHINE\\Software\\\\Sample Tools x64] \"Version\"=\"2.1.0\""),
           uninstall + "\"DisplayVersion\"=\"2.1.0\"",
           uninstall + "\"Publisher\"=\"Sample Makers\"",
           uninstall + "\"URLInfoAbout\"=\"https://example.com/sample-tools-x64\"",
           uninstall + "\"InstallLocation\"=\"C:\\\\Program Files\\\\Sample Tools x64\"",
           uninstall + "\"QuietUninstallString\"=\"\\\"C:\\\\Program Files\\\\Sample Tools x64\\\\REMOVER.EXE\\\" /S\"",
           uninstall + "\"NoModify\"=dword:00000001",
           uninstall + "\"NoRepair\"=dword:00000001",
       })
    EXPECT_TRUE(installedKeys.count(line)) << line << "\n" << Joined(keys);
  for (const std::string& k : keys) EXPECT_EQ(k.find("Wow6432Node"), std::string::npos) << k;
  // Each build lists the product of the other's view as well.
  for (const char* listed : {"programs.log", "programs-32.log"})
    EXPECT_EQ(platform::testing::ReadLines(file(listed)),
              (std::vector<std::string>{"Other Product\r", "Sample Tools x64\r"}))
        << listed;

  // Confirmed, Yes for the shared DLL no other program counts, the completion acknowledged.
  EXPECT_EQ(platform::testing::ReadLines(file("uninstall.status")), std::vector<std::string>{"0"});
  std::vector<std::string> transcript = platform::testing::ReadLines(file("transcript.jsonl"));
  ASSERT_EQ(transcript.size(), 3u) << Joined(transcript);
  EXPECT_EQ(Comparable(transcript), Comparable(MachineTranscript()));

  // Until the restart only the batch file and its deletion are new; after it, only the
  // SharedDLLs key of the 64-bit view, which the install made for the first shared file counted
  // there (the uninstaller removes the count, never the key every product shares).
  std::set<std::string> beforeFiles = Lines(file("files-before.txt")), beforeKeys = Lines(file("registry-before.txt"));
  files = Diff(beforeFiles, Lines(file("files-uninstalled.txt")));
  EXPECT_EQ(files, std::vector<std::string>{"+ drive_c/Delme.bat|307|rw"}) << Joined(files);
  const std::string shared = "+ [HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs]";
  keys = Diff(beforeKeys, Lines(file("registry-uninstalled.txt")));
  EXPECT_EQ(keys, (std::vector<std::string>{
                      shared,
                      "+ [HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Session Manager] "
                      "\"PendingFileRenameOperations\"=str(7):\"\\\\??\\\\C:\\\\Delme.bat\\0\\0\""}))
      << Joined(keys);
  files = Diff(beforeFiles, Lines(file("files-restarted.txt")));
  EXPECT_EQ(files, std::vector<std::string>{}) << Joined(files);
  keys = Diff(beforeKeys, Lines(file("registry-restarted.txt")));
  EXPECT_EQ(keys, std::vector<std::string>{shared}) << Joined(keys);
}

}  // namespace
