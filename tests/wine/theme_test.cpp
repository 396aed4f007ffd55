// SPDX-License-Identifier: MIT
// The theme of a prefix on Wine: scripts/wine-prefix.sh makes a Windows 10 prefix with Wine's
// Light theme active (TIDALIX_WINE_THEME=light) or with no theme (classic), and REMOVER.EXE, whose
// manifest asks for Common Controls 6, draws its buttons themed in the first and classic in the
// second. The road (scripts/wine-road.sh) runs in each; its snapshot of the registry tells the
// theme the prefix had, and the pictures ANSWER.EXE took of the boxes tell how the buttons looked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e.h"

namespace {

// A picture as ImageMagick reads it: width, height and 8-bit RGB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

Picture Read(const std::string& png) {
  Picture p;
  auto r = platform::testing::Run({e2e::OnPath("convert"), png, "-depth", "8", "ppm:-"});
  if (r.status != 0) return p;
  std::istringstream in(r.out);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  if (magic != "P6" || max != 255) return Picture{};
  p.rgb = r.out.substr(static_cast<size_t>(in.tellg()));
  if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) return Picture{};
  return p;
}

// Pixels of the theme's accent (a blue well above red and green) in the lower part of a box,
// where its buttons are, inside the frame: the Light theme draws the focused button's border in
// it, while classic buttons are greys, black and white. The text above and the icon stay out.
int AccentInButtonRow(const Picture& p) {
  int n = 0;
  for (int y = p.height * 6 / 10; y < p.height - 4; ++y)
    for (int x = 4; x < p.width - 4; ++x) {
      size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
      int r = static_cast<unsigned char>(p.rgb[at]), g = static_cast<unsigned char>(p.rgb[at + 1]),
          b = static_cast<unsigned char>(p.rgb[at + 2]);
      if (b > r + 60 && b > g + 20) ++n;
    }
  return n;
}

std::set<std::string> ThemeValues(const std::string& registry) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\ThemeManager] ";
  std::set<std::string> values;
  for (const std::string& line : platform::testing::ReadLines(registry))
    if (line.rfind(key, 0) == 0) values.insert(line.substr(key.size()));
  return values;
}

TEST(WineTheme, TheLightThemeDrawsThemedButtonsAndNoThemeClassicOnes) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  for (const char* tool : {"wineserver", "Xvfb", "convert"})
    ASSERT_FALSE(e2e::OnPath(tool).empty()) << tool << " is missing beside Wine; scripts/deps.sh installs it";
  std::string roads = platform::testing::BinDir() + "/../wine-theme";
  std::map<std::string, Picture> boxes[2];
  const char* themes[] = {"light", "classic"};
  // The two roads side by side, each in a prefix and on a display of its own: OUT/THEME holds
  // what the road left, OUT/THEME.log what it printed and OUT/THEME.status how it ended.
  const char both[] = R"(road=$1 out=$2
rm -f "$out/light.status" "$out/classic.status"
TIDALIX_WINE_THEME=light "$road" "$out/light" win10 32 >"$out/light.log" 2>&1 &
light=$!
TIDALIX_WINE_THEME=classic "$road" "$out/classic" win10 32 >"$out/classic.log" 2>&1 &
classic=$!
status=0; wait $light || status=$?; echo $status >"$out/light.status"
status=0; wait $classic || status=$?; echo $status >"$out/classic.status"
)";
  e2e::fs::create_directories(roads);
  auto run = platform::testing::Run({e2e::OnPath("bash"), "-c", both, "both",
                                     e2e::fs::path(platform::testing::SourceDir()) / "scripts/wine-road.sh", roads},
                                    {{"TIDALIX_ANSWERS", "OK,YES,OK"}});
  ASSERT_EQ(run.status, 0) << e2e::Describe(run);
  for (int t = 0; t < 2; ++t) {
    std::string out = roads + "/" + themes[t];
    std::string said = ReadFile(out + ".status");
    ASSERT_FALSE(said.empty()) << themes[t] << ": the road left no status";
    int status = std::atoi(said.c_str());
    if (status == 77) GTEST_SKIP() << "the Windows 10 prefix needs wine64: " << ReadFile(out + ".log");
    ASSERT_EQ(status, 0) << themes[t] << ": status " << said << ReadFile(out + ".log");
    std::set<std::string> values = ThemeValues(out + "/registry-before.txt");
    if (t == 0) {
      EXPECT_TRUE(values.count("\"ThemeActive\"=\"1\"")) << themes[t];
      EXPECT_TRUE(values.count("\"DllName\"=\"C:\\\\windows\\\\resources\\\\themes\\\\light\\\\light.msstyles\""));
    } else {
      EXPECT_TRUE(values.count("\"ThemeActive\"=\"0\"")) << themes[t];
      for (const std::string& v : values) EXPECT_NE(v.rfind("\"DllName\"=", 0), 0u) << v;
    }
    for (const char* box : {"1", "2", "3"}) boxes[t][box] = Read(out + "/box-" + box + ".png");
  }

  // The confirmation, the write-protected prompt and the completion: laid out alike, the buttons
  // themed only with the theme.
  for (const char* box : {"1", "2", "3"}) {
    const Picture& light = boxes[0][box];
    const Picture& classic = boxes[1][box];
    ASSERT_GT(light.width, 0) << "box " << box;
    ASSERT_GT(classic.width, 0) << "box " << box;
    EXPECT_EQ(light.width, classic.width) << "box " << box;
    EXPECT_EQ(light.height, classic.height) << "box " << box;
    EXPECT_TRUE(light.rgb != classic.rgb) << "box " << box << " is drawn alike with and without the theme";
    EXPECT_GT(AccentInButtonRow(light), 20) << "box " << box << " has no themed button";
    EXPECT_EQ(AccentInButtonRow(classic), 0) << "box " << box << " has a themed button";
  }
}

}  // namespace
