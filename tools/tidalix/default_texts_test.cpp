// SPDX-License-Identifier: MIT
// The built-in texts: every language has all eleven, in a form its code page holds, with the
// one "%s" where the uninstaller puts a path and access keys the prompt can tell apart.
#include "tools/tidalix/default_texts.h"

#include <gtest/gtest.h>

#include <set>

#include "tools/tidalix/computer.h"

namespace tidalix {
namespace {

TEST(DefaultTexts, EveryLanguageHasElevenTextsItsCodePageHolds) {
  const std::set<std::string> expected = {"en", "de", "fr", "es", "tr", "ja", "ru", "pl", "cs", "zh", "ko"};
  std::set<std::string> seen;
  for (const TextLanguage& l : TextLanguages()) {
    SCOPED_TRACE(l.code);
    seen.insert(l.code);
    for (int s = 0; s < 11; ++s) {
      std::string text = DefaultText(l, s, "Sample Tools"), ansi;
      EXPECT_FALSE(text.empty()) << kTextSlots[s];
      EXPECT_TRUE(ToAnsi(text, l.codepage, &ansi)) << kTextSlots[s] << ": code page " << l.codepage;
      EXPECT_EQ(text.find("{product}"), std::string::npos) << kTextSlots[s];
      // Only the prompts and the load errors are formatted: there the one "%s", elsewhere none.
      size_t percent = text.find('%');
      if (s == 9 || s == 10 || s == 8) {
        EXPECT_NE(percent, std::string::npos) << kTextSlots[s];
        EXPECT_EQ(text.substr(percent, 2), "%s") << kTextSlots[s];
        EXPECT_EQ(text.find('%', percent + 1), std::string::npos) << kTextSlots[s];
      } else {
        EXPECT_EQ(percent, std::string::npos) << kTextSlots[s];
      }
    }
    // The product's name stands in the caption, the confirmation and the completion.
    for (int s = 0; s < 3; ++s) EXPECT_NE(DefaultText(l, s, "Sample Tools").find("Sample Tools"), std::string::npos);
    // The four buttons of the write-protected prompt, each with an access key of its own.
    std::set<std::string> keys;
    for (int s = 3; s <= 6; ++s) {
      std::string label = l.texts[s];
      size_t amp = label.find('&');
      ASSERT_NE(amp, std::string::npos) << label;
      size_t next = amp + 1, length = 1;
      while (next + length < label.size() && (static_cast<unsigned char>(label[next + length]) & 0xC0) == 0x80)
        ++length;
      std::string key = label.substr(next, length);
      if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
      EXPECT_TRUE(keys.insert(key).second) << "access key of " << label << " is taken";
    }
  }
  EXPECT_EQ(seen, expected);
}

TEST(DefaultTexts, FillOnlyWhatTheManifestLeavesOutWithTheNameAsItStands) {
  Manifest m;
  m.product = "Odd {product} 100%s";
  m.texts[1] = "Mine";
  std::vector<int> filled;
  FillDefaultTexts(&m, *FindTextLanguage("de"), &filled);
  EXPECT_EQ(m.texts[1], "Mine");
  EXPECT_EQ(m.texts[0], "Deinstallation von Odd {product} 100%s");
  EXPECT_EQ(m.texts[5], "&Nein");
  EXPECT_EQ(filled.size(), 10u);
  EXPECT_EQ(FindTextLanguage("xx"), nullptr);
}

}  // namespace
}  // namespace tidalix
