// SPDX-License-Identifier: MIT
// Code-page conversion: each Windows code page a machine may have, both ways, and the defined
// outcome for bytes and characters that do not convert.
#include "platform/core/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Case {
  unsigned codepage;
  std::string ansi;
  std::string utf8;
};

TEST(CodePage, ConvertsEachMachineCodePageBothWays) {
  const Case cases[] = {
      {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
      {1254, "T\xFCm\xFCne ha&y\xFDr", "T\xC3\xBCm\xC3\xBCne ha&y\xC4\xB1r"},
      {1250, "\xB9", "\xC4\x85"},              // a with ogonek
      {1251, "\xC4\xE0", "\xD0\x94\xD0\xB0"},  // Cyrillic De, a
      {1253, "\xC1", "\xCE\x91"},              // Greek Alpha
      {1255, "\xE0", "\xD7\x90"},              // Hebrew Alef
      {1256, "\xC7", "\xD8\xA7"},              // Arabic Alef
      {1257, "\xE0", "\xC4\x85"},              // a with ogonek
      {1258, "\xE0", "\xC3\xA0"},              // a with grave
      {874, "\xA1", "\xE0\xB8\x81"},           // Thai Ko Kai
      {932, "\x82\xA0", "\xE3\x81\x82"},       // Hiragana A
      {936, "\xC4\xE3", "\xE4\xBD\xA0"},       // ni
      {949, "\xB0\xA1", "\xEA\xB0\x80"},       // Hangul Ga
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},       // zhong
      {1252, "line1\nline2", "line1\nline2"},  // line breaks kept
      // ASCII is itself in each of them, the backslash and the tilde of 932 included.
      {932, "C:\\PROGRA~1\\A b", "C:\\PROGRA~1\\A b"},
      {1258, "x\\y~", "x\\y~"},
      {949, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage);
    EXPECT_EQ(AnsiToUtf8(c.ansi, c.codepage), c.utf8);
    std::string back;
    ASSERT_TRUE(Utf8ToAnsi(c.utf8, c.codepage, &back));
    EXPECT_EQ(back, c.ansi);
  }
}

TEST(CodePage, BytesThatDoNotConvertBecomeReplacementCharacters) {
  // 0x81 is unassigned in 1252; a lead byte of 932 without its trail byte is cut short.
  EXPECT_EQ(AnsiToUtf8("a\x81"
                       "b",
                       1252),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(AnsiToUtf8("x\x82", 932), "x\xEF\xBF\xBD");
  // A letter held back for a combining mark still comes out before the bad byte.
  EXPECT_EQ(AnsiToUtf8("\xE0\xFF", 1255), "\xD7\x90\xEF\xBF\xBD");
  // An unknown code page still passes ASCII through.
  EXPECT_EQ(AnsiToUtf8("plain", 437), "plain");
}

TEST(CodePage, CharactersWithoutAFormAreRefused) {
  std::string out;
  EXPECT_FALSE(Utf8ToAnsi("\xE4\xB8\xAD", 1252, &out));  // a Han character in Western
  EXPECT_FALSE(Utf8ToAnsi("\xC3\x28", 1252, &out));      // not UTF-8 at all
  EXPECT_FALSE(Utf8ToAnsi("abc", 437, &out));            // no such machine code page
  EXPECT_TRUE(Utf8ToAnsi("", 1252, &out));
  EXPECT_EQ(out, "");
}

TEST(CodePage, IconvNames) {
  EXPECT_EQ(IconvName(1252), "CP1252");
  EXPECT_EQ(IconvName(932), "CP932");
  EXPECT_EQ(IconvName(1249), "");
  EXPECT_EQ(IconvName(65001), "");
}

// Each thread converts with descriptors of its own, to the very end: a conversion made by an
// object that goes with the thread, after the thread's descriptors were put away, still converts.
TEST(CodePage, ConvertsOnEveryThreadToItsEnd) {
  struct AtThreadEnd {
    std::string* out = nullptr;
    ~AtThreadEnd() {
      if (out != nullptr) *out = AnsiToUtf8("caf\xE9", 1252);
    }
  };
  auto convert = [] {
    std::string done, ansi;
    for (unsigned codepage : {1250u, 1252u, 932u, 1258u})
      done += AnsiToUtf8("\xE0", codepage) + "|" + (Utf8ToAnsi("\xC3\xA0", codepage, &ansi) ? ansi : "-") + "|";
    return done;
  };
  const std::string expected = convert();
  EXPECT_EQ(expected.substr(expected.find("|\xC3\xA0|")), "|\xC3\xA0|\xE0|\xEF\xBF\xBD|-|\xC3\xA0|\xE0|");
  std::vector<std::string> during(4), atEnd(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < during.size(); ++i) {
    threads.emplace_back([&, i] {
      thread_local AtThreadEnd last;  // made before the thread's first conversion: goes after it
      last.out = &atEnd[i];
      during[i] = convert();
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < during.size(); ++i) {
    EXPECT_EQ(during[i], expected);
    EXPECT_EQ(atEnd[i], "caf\xC3\xA9");
  }
}

}  // namespace
}  // namespace platform
