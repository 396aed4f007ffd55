// SPDX-License-Identifier: MIT
// The lstr* calls: copies, appends, lengths and the case-insensitive comparison.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(LstrTest, CompareIgnoresCaseOfAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},    {"C:\\Program Files", "c:\\PROGRAM FILES", 0},
      {"a", "B", -1},       {"B", "a", 1},
      {"abc", "abcd", -1},  {"abcd", "abc", 1},
      {"", "", 0},          {"", "a", -1},
      {"_", "a", -1},        // letters fold to lower case, so '_' sorts before them
      {"\xC4", "\xE4", -1},  // bytes above 0x7F are not folded and compare unsigned
      {"\xE4", "a", 1},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Sign(lstrcmpiA(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  }
}

TEST(LstrTest, NullPointersDoNotCrash) {
  char buffer[8] = "abc";
  SetLastError(0xdeadbeef);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcpyA(buffer, nullptr), nullptr);
  EXPECT_EQ(lstrcatA(buffer, nullptr), nullptr);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
  EXPECT_LT(lstrcmpiA(nullptr, ""), 0);
  EXPECT_GT(lstrcmpiA("", nullptr), 0);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
}

TEST(LstrTest, CopyAppendAndLengthWorkOnBytes) {
  char buffer[32];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(lstrcpyA(buffer, "C:\\WINNT"), buffer);
  EXPECT_EQ(lstrcatA(buffer, "\\WININIT.INI"), buffer);
  EXPECT_STREQ(buffer, "C:\\WINNT\\WININIT.INI");
  EXPECT_EQ(buffer[21], 'Z');  // nothing written past the terminator
  EXPECT_EQ(lstrlenA(buffer), 20);
  EXPECT_EQ(lstrlenA("\xE7\xFD\x83\x5C"), 4);
  EXPECT_EQ(lstrcatA(buffer, ""), buffer);
  EXPECT_STREQ(buffer, "C:\\WINNT\\WININIT.INI");
  EXPECT_STREQ(lstrcpyA(buffer, ""), "");
}

TEST(LstrTest, LeadBytesAreThoseOfTheCodePageAsked) {
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x83));  // katakana lead byte
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x5C));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA6));  // a single-byte half-width katakana
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x83));
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0x81));
}

}  // namespace
