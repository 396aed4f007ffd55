// SPDX-License-Identifier: MIT
// The road of a product installed for one user on Wine's Windows 10 prefix (scripts/wine-road.sh
// with TIDALIX_ROAD_PRODUCT and TIDALIX_ROAD_ALONE): TIDALIX.EXE installs samples/user-product
// below the user's local application data, lists it from the user's Uninstall key, and its
// uninstaller, packed to run as the invoker, removes it with its boxes answered. Nothing of all
// users is written at any step, nothing is put at the drive's root, and the batch file, in the
// user's temporary folder, deletes itself: the prefix is as before but for the two parents the
// install made, which Wine's fresh prefix lacks (the user's Programs folder and Uninstall key).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e.h"

namespace {
using nlohmann::json;

std::set<std::string> Lines(const std::string& path) {
  std::set<std::string> lines;
  for (const std::string& l : platform::testing::ReadLines(path)) lines.insert(l);
  return lines;
}

// Keys Wine itself rewrites whenever its display driver starts, which no program of the road
// touches.
bool WineOwn(const std::string& line) {
  for (const char* key : {"[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Class\\\\",
                          "[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Enum\\\\"})
    if (line.rfind(key, 0) == 0) return true;
  return false;
}

// "+ line" and "- line" for what only one snapshot has, those that `keep` takes.
std::vector<std::string> Diff(const std::set<std::string>& before, const std::set<std::string>& after,
                              bool (*keep)(const std::string&)) {
  std::vector<std::string> diff;
  for (const std::string& l : before)
    if (!after.count(l) && keep(l)) diff.push_back("- " + l);
  for (const std::string& l : after)
    if (!before.count(l) && keep(l)) diff.push_back("+ " + l);
  return diff;
}

bool NotWines(const std::string& line) { return !WineOwn(line); }
bool OfAllUsers(const std::string& line) { return line.rfind("[HKEY_LOCAL_MACHINE\\", 0) == 0 && !WineOwn(line); }
bool AtTheRoot(const std::string& line) {
  return line.rfind("drive_c/", 0) == 0 && line.find('/', 8) == std::string::npos;
}
bool Any(const std::string&) { return true; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The build whose TIDALIX.EXE takes the road: "32" (in WoW64) or "64".
class UserRoad : public ::testing::TestWithParam<const char*> {};

TEST_P(UserRoad, APerUserProductGoesWithoutWritingAnythingOfAllUsers) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb", "convert"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  std::string out = platform::testing::BinDir() + "/../wine-road/User" + GetParam();
  auto road = platform::testing::Run(
      {e2e::fs::path(platform::testing::SourceDir()) / "scripts/wine-road.sh", out, "win10", GetParam()},
      {{"TIDALIX_ANSWERS", "OK,YES,OK"}, {"TIDALIX_ROAD_PRODUCT", "user-product"}, {"TIDALIX_ROAD_ALONE", "1"}});
  ASSERT_EQ(road.status, 0) << e2e::Describe(road);
  auto file = [&](const std::string& name) { return out + "/" + name; };

  // Installed below the user's local application data, listed from the user's Uninstall key.
  std::set<std::string> beforeFiles = Lines(file("files-before.txt")), beforeKeys = Lines(file("registry-before.txt"));
  std::vector<std::string> installed = Diff(beforeFiles, Lines(file("files-installed.txt")), Any);
  EXPECT_NE(std::find_if(installed.begin(), installed.end(),
                         [](const std::string& l) {
                           return l.rfind("+ drive_c/users/", 0) == 0 &&
                                  l.find("/AppData/Local/Programs/Notes Pad/UNINST.EXE|") != std::string::npos;
                         }),
            installed.end())
      << Joined(installed);
  std::set<std::string> installedKeys = Lines(file("registry-installed.txt"));
  EXPECT_TRUE(installedKeys.count(
      "[HKEY_CURRENT_USER\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\NotesPad] "
      "\"DisplayName\"=\"Notes Pad\""))
      << Joined(Diff(beforeKeys, installedKeys, NotWines));
  EXPECT_EQ(Diff(beforeKeys, installedKeys, OfAllUsers), std::vector<std::string>{});
  EXPECT_EQ(platform::testing::ReadLines(file("programs.log")), std::vector<std::string>{"Notes Pad\r"});
  // The packed uninstaller asks for no administrator, as Windows reads its manifest.
  auto level = platform::testing::Run(
      {"/usr/bin/python3", platform::testing::SourceDir() + "/tests/packed_level.py", file("REMOVER.EXE")});
  EXPECT_EQ(level.out, "asInvoker\n") << e2e::Describe(level);

  // Confirmed, Yes for the write-protected README.TXT, a completion with nothing to tell.
  EXPECT_EQ(platform::testing::ReadLines(file("uninstall.status")), std::vector<std::string>{"0"});
  std::vector<std::string> transcript = platform::testing::ReadLines(file("transcript.jsonl"));
  ASSERT_EQ(transcript.size(), 3u) << Joined(transcript);
  EXPECT_EQ(json::parse(transcript[2])["text"], "Notes Pad has been removed.");

  // Right after the uninstall, with no restart: nothing at the drive's root, no key of all users
  // written, no batch file left in the temporary folder. Only the parents the install made stay.
  std::set<std::string> afterFiles = Lines(file("files-uninstalled.txt")),
                        afterKeys = Lines(file("registry-uninstalled.txt"));
  for (const char* step : {"installed", "uninstalled"})
    EXPECT_EQ(Diff(beforeFiles, Lines(file(std::string("files-") + step + ".txt")), AtTheRoot),
              std::vector<std::string>{})
        << step;
  EXPECT_EQ(Diff(beforeKeys, afterKeys, OfAllUsers), std::vector<std::string>{});
  std::vector<std::string> files = Diff(beforeFiles, afterFiles, Any);
  ASSERT_EQ(files.size(), 1u) << Joined(files);
  EXPECT_EQ(files[0].rfind("+ drive_c/users/", 0), 0u) << files[0];
  EXPECT_NE(files[0].find("/AppData/Local/Programs|d"), std::string::npos) << files[0];
  EXPECT_EQ(Diff(beforeKeys, afterKeys, NotWines),
            std::vector<std::string>{
                "+ [HKEY_CURRENT_USER\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall]"});
  // The restart has nothing left to do.
  EXPECT_EQ(Diff(afterFiles, Lines(file("files-restarted.txt")), Any), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Win10, UserRoad, ::testing::Values("32", "64"),
                         [](const auto& info) { return std::string("Win10_") + info.param + "bit"; });

}  // namespace
