// SPDX-License-Identifier: MIT
// Localized button labels against the real dialogs' buttons: the width rule, the samples, and
// the prompt's size as res/remover.rc gives it.
#include "tools/tidalix/label_fit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/testing/testing.h"

namespace tidalix {
namespace {

TEST(LabelFit, ACharacterTakesFourUnitsADoubleByteOneEight) {
  struct Case {
    const char* label;
    int width;
    bool fits;
  } cases[] = {
      {"&Yes", 12, true},
      {"N&o to all", 36, true},
      {"Fish && Chips", 48, true},                       // "&&" is one "&"
      {"T\xC3\xBCm\xC3\xBCne ha&y\xC4\xB1r", 48, true},  // Tumune hayir: just fits
      {"Yes to all of them", 72, false},
      // Japanese: five double-byte characters and "(A)", as the Japanese run clipped it.
      {"\xE3\x81\x99\xE3\x81\xB9\xE3\x81\xA6\xE3\x81\xAF\xE3\x81\x84(&A)", 52, false},
      {"\xE3\x81\xAF\xE3\x81\x84(&Y)", 28, true},
      {"\xEF\xBE\x8A\xEF\xBD\xB2", 8, true},  // halfwidth katakana: single-byte in code page 932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LabelWidth(c.label), c.width);
    EXPECT_EQ(LabelFits(c.label, kPromptButtonWidth), c.fits);
  }
}

TEST(LabelFit, TheJapaneseSampleIsWarnedOfTheOthersAreNot) {
  struct Case {
    const char* sample;
    const char* language;
    std::vector<std::string> named;  // what the warnings name, in order
  } cases[] = {
      {"japanese-product",
       "ja",
       {"texts.yesToAll \"\xE3\x81\x99\xE3\x81\xB9\xE3\x81\xA6\xE3\x81\xAF\xE3\x81\x84(A)\" (a button of the "
        "write-protected prompt) is 52",
        "texts.noToAll \"\xE3\x81\x99\xE3\x81\xB9\xE3\x81\xA6\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88(O)\" (a button of "
        "the write-protected prompt) is 60"}},
      {"turkish-product", "tr", {}},
      {"sample-product", "en", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    Manifest m;
    std::string error;
    ASSERT_TRUE(LoadManifest(platform::testing::SourceDir() + "/samples/" + c.sample + "/manifest.json", &m, &error))
        << error;
    std::vector<std::string> warnings = LabelFitWarnings(m, c.language);
    ASSERT_EQ(warnings.size(), c.named.size());
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.named[i]), std::string::npos) << warnings[i];
      EXPECT_NE(warnings[i].find("room for 48 (50x14, 8pt \"MS Shell Dlg\")"), std::string::npos) << warnings[i];
    }
  }
  // The standard buttons are measured too: a German machine's "&Wiederholen" fits, as all do.
  Manifest english;
  EXPECT_EQ(LabelFitWarnings(english, "de"), std::vector<std::string>{});
}

// The sizes the check measures against are those of the prompt the program carries.
TEST(LabelFit, ThePromptsButtonsAreThoseOfTheResourceScript) {
  std::ifstream in(platform::testing::SourceDir() + "/res/remover.rc");
  std::stringstream text;
  text << in.rdbuf();
  std::string rc = text.str();
  size_t at = rc.find("IDD_WRITEPROTECTED DIALOG");
  ASSERT_NE(at, std::string::npos);
  std::string dialog = rc.substr(at, rc.find("\nEND", at) - at);
  std::smatch font;
  ASSERT_TRUE(std::regex_search(dialog, font, std::regex("FONT (\\d+), \"([^\"]+)\"")));
  EXPECT_EQ(std::stoi(font[1]), kPromptFontPoints);
  EXPECT_EQ(font[2], kPromptFont);
  std::regex button("PUSHBUTTON\\s+\"\", \\w+, \\d+, \\d+, (\\d+), (\\d+)");
  int buttons = 0;
  for (auto it = std::sregex_iterator(dialog.begin(), dialog.end(), button); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ(std::stoi((*it)[1]), kPromptButtonWidth) << it->str();
    EXPECT_EQ(std::stoi((*it)[2]), kPromptButtonHeight) << it->str();
    ++buttons;
  }
  EXPECT_EQ(buttons, 4);
}

}  // namespace
}  // namespace tidalix
