// The whole road on Wine, an independent Win32: scripts/wine-road.sh installs the sample products
// with TIDALIX.EXE into a fresh 32-bit prefix reporting NT or Windows 95, uninstalls Sample Tools
// with its boxes answered by ANSWER.EXE, and restarts Wine. The prefix then holds what it held
// before the install, as a machine does after the same road; the boxes Wine showed say what the
// machine's scripted screen says for the same manifest and answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;

const std::string Answers = "OK,YES,OK";

std::set<std::string> Lines(const std::string& path) {
  std::set<std::string> lines;
  for (const std::string& l : platform::testing::ReadLines(path)) lines.insert(l);
  return lines;
}

// Keys Wine itself rewrites whenever its display driver starts (device classes and the devices
// found), which no program of the road touches.
bool WineOwn(const std::string& line) {
  for (const char* key : {"[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Class\\\\",
                          "[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Enum\\\\"})
    if (line.rfind(key, 0) == 0) return true;
  return false;
}

// "+ line" and "- line" for what only one snapshot has.
std::vector<std::string> Diff(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::vector<std::string> diff;
  for (const std::string& l : before)
    if (!after.count(l) && !WineOwn(l)) diff.push_back("- " + l);
  for (const std::string& l : after)
    if (!before.count(l) && !WineOwn(l)) diff.push_back("+ " + l);
  return diff;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// What both screens can tell of a box: its kind, owner, texts and buttons, and the answer.
std::vector<json> Comparable(const std::vector<std::string>& transcript) {
  std::vector<json> boxes;
  for (const std::string& line : transcript) {
    json j = json::parse(line);
    json c;
    c["kind"] = j["kind"];
    if (j["kind"] == "broadcast") {
      c["message"] = j["message"];
    } else if (j["kind"] == "messagebox") {
      for (const char* k : {"owner", "caption", "text", "buttons", "answer"}) c[k] = j[k];
    } else {
      for (const char* k : {"owner", "title", "items", "answer"}) c[k] = j[k];
    }
    boxes.push_back(c);
  }
  return boxes;
}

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

class WineRoad : public ::testing::TestWithParam<bool> {
 protected:
  bool nt() const { return GetParam(); }
  std::string FontsValue() const {
    return std::string("[HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\") +
           (nt() ? "Windows NT" : "Windows") + "\\\\CurrentVersion\\\\Fonts] \"Sample Sans (TrueType)\"=\"SAMPLE.TTF\"";
  }
};

TEST_P(WineRoad, UninstallingTheSampleProductLeavesThePrefixAsItWas) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb", "convert"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  // The pictures and snapshots stay beside the build for a reader.
  std::string out = platform::testing::BinDir() + "/../wine-road/" + (nt() ? "nt" : "95");
  auto road = platform::testing::Run({e2e::fs::path(platform::testing::SourceDir()) / "scripts/wine-road.sh", out,
                                      nt() ? "nt" : "95"},
                                     {{"TIDALIX_ANSWERS", Answers}});
  ASSERT_EQ(road.status, 0) << e2e::Describe(road);
  auto file = [&](const std::string& name) { return out + "/" + name; };

  std::set<std::string> installedFiles = Lines(file("files-installed.txt"));
  EXPECT_TRUE(installedFiles.count("drive_c/Program Files/Sample Tools/README.TXT|51|ro"))
      << Joined({installedFiles.begin(), installedFiles.end()});
  std::set<std::string> installedKeys = Lines(file("registry-installed.txt"));
  EXPECT_TRUE(installedKeys.count("[HKEY_LOCAL_MACHINE\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] "
                                  "\"C:\\\\windows\\\\system32\\\\SAMPLESH.DLL\"=dword:00000002"));
  EXPECT_TRUE(installedKeys.count("[HKEY_LOCAL_MACHINE\\Software\\\\Sample Server]"));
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
  EXPECT_EQ(Comparable(transcript), Comparable(MachineTranscript(nt())));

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
    expectKeys.push_back("+ [HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Session Manager] "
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

INSTANTIATE_TEST_SUITE_P(Platforms, WineRoad, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

}  // namespace
