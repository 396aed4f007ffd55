// SPDX-License-Identifier: MIT
// tidalix try --wine: the report shows each box of the uninstall as the Windows build draws it on
// Wine, a PNG picture in the page, in the order the boxes came, and no terminal frame; the page is
// UTF-8 that a strict decoder takes. Skipped only where Wine is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e.h"

namespace {

// The bytes of a base64 text (the standard alphabet, "=" padding); "" on any other character.
std::string FromBase64(const std::string& text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    size_t d = digits.find(c);
    if (d == std::string::npos) return "";
    bits = (bits << 6) | static_cast<unsigned>(d);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

unsigned BigEndian(const std::string& bytes, size_t at) {
  unsigned v = 0;
  for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

TEST(TryReport, EachBoxIsThePictureTheWindowsBuildDrewOnWine) {
  if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed; scripts/deps.sh installs it";
  ASSERT_TRUE(e2e::fs::exists(e2e::Win32Bin("ANSWER.EXE"))) << "make windows builds the Windows programs";
  e2e::ManifestDir dir;
  std::string report = dir.dir() + "/report.html";
  auto r = e2e::Tidalix({"try", e2e::Samples() + "/sample-product/manifest.json", "--html", report, "--wine"},
                        {{"TIDALIX_WIN32_BIN", e2e::fs::path(e2e::Win32Bin("ANSWER.EXE")).parent_path().string()}});
  EXPECT_EQ(r.status, 3) << e2e::Describe(r);
  EXPECT_NE(r.out.find("  4 boxes drawn by the Windows build\n"), std::string::npos) << r.out;
  std::ifstream in(report, std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(html.find("<h2>The boxes, as the Windows build draws them on Wine</h2>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<pre>+- "), std::string::npos) << "no terminal frame where Wine drew the boxes";
  EXPECT_EQ(html.find("Wine showed "), std::string::npos) << "as many boxes on Wine as on the machine";

  // Every picture is a PNG of a box's size, its box named in its alternative text, in order.
  const std::string lead = "<img src=\"data:image/png;base64,";
  std::vector<std::string> alts;
  for (size_t at = html.find(lead); at != std::string::npos; at = html.find(lead, at + 1)) {
    size_t start = at + lead.size(), end = html.find('"', start);
    ASSERT_NE(end, std::string::npos);
    std::string png = FromBase64(html.substr(start, end - start));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    unsigned width = BigEndian(png, 16), height = BigEndian(png, 20);
    EXPECT_TRUE(width >= 100 && width <= 800 && height >= 60 && height <= 600) << width << "x" << height;
    size_t alt = html.find(" alt=\"", end);
    ASSERT_NE(alt, std::string::npos);
    alts.push_back(html.substr(alt + 6, html.find('"', alt + 6) - alt - 6));
  }
  ASSERT_EQ(alts.size(), 4u) << html.substr(0, 4000);
  const char* says[] = {"This removes Sample Tools", "The following file is write-protected",
                        "is no longer used by any program", "Sample Tools has been removed"};
  for (size_t i = 0; i < alts.size(); ++i)
    EXPECT_NE(alts[i].find(says[i]), std::string::npos) << "box " << i + 1 << ": " << alts[i];
  EXPECT_NE(html.find("answered: Yes"), std::string::npos);

  auto fault = e2e::NotUtf8At(html);
  EXPECT_FALSE(fault) << "not UTF-8 at byte " << *fault;
}

}  // namespace
