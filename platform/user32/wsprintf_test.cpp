// SPDX-License-Identifier: MIT
// wsprintfA: each conversion, flag, width and precision as a table, the 1024-byte limit, and
// the documented fallback for conversions it does not know.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace {

using Call = std::function<int(char*, const char*)>;

// Call makers bind one argument of a fixed type, so that a table can hold variadic calls and
// supply the format later. This one passes no argument, which suits formats that must not take
// one.
Call None() {
  return [](char* b, const char* f) { return wsprintfA(b, f); };
}
// Also serves %c, since a char passed through an ellipsis is promoted to int.
Call Int(int v) {
  return [v](char* b, const char* f) { return wsprintfA(b, f, v); };
}
Call Unsigned(DWORD v) {
  return [v](char* b, const char* f) { return wsprintfA(b, f, v); };
}
// Keeps the pointer, not a copy of the text, so the string must live until the call is made.
Call Str(const char* s) {
  return [s](char* b, const char* f) { return wsprintfA(b, f, s); };
}

// Each row gives a format, one bound argument and the exact output. For example, "%6.3d" with -7
// has one digit, gets two zeros to reach the precision of 3 and then the sign, making "-007"; two
// blanks fill the width of 6. "%hd" keeps the low 16 bits, so 65537 (0x10001) prints as 1.
TEST(WsprintfTest, Conversions) {
  struct Case {
    const char* format;
    Call call;
    const char* expected;
  } cases[] = {
      {"plain text", None(), "plain text"},
      {"%d", Int(42), "42"},
      {"%i", Int(-7), "-7"},
      {"%d", Int(0), "0"},
      {"%ld", Int(INT_MIN), "-2147483648"},
      {"%li", Int(INT_MAX), "2147483647"},
      {"%5d", Int(42), "   42"},
      {"%-5d|", Int(42), "42   |"},
      {"%05d", Int(-42), "-0042"},
      {"%-05d|", Int(7), "7    |"},
      {"%.3d", Int(7), "007"},
      {"%6.3d", Int(-7), "  -007"},
      {"%-6.3d|", Int(-7), "-007  |"},
      {"%.40d", Int(1), "0000000000000000000000000000000000000001"},
      {"%hd", Int(65537), "1"},
      {"%u", Unsigned(0xFFFFFFFFu), "4294967295"},
      {"%lu", Unsigned(3000000000u), "3000000000"},
      {"%x", Unsigned(255), "ff"},
      {"%X", Unsigned(255), "FF"},
      {"%lx", Unsigned(0xDEADBEEFu), "deadbeef"},
      {"%08lX", Unsigned(0xBEEF), "0000BEEF"},
      {"%#x", Unsigned(255), "0xff"},
      {"%#X", Unsigned(255), "0XFF"},
      {"%c", Int('Q'), "Q"},
      {"%3c|", Int('Q'), "  Q|"},
      {"%-3c|", Int('Q'), "Q  |"},
      {"%s", Str("C:\\PROGRA~1\\SAMPLE~1"), "C:\\PROGRA~1\\SAMPLE~1"},
      {"%s", Str(nullptr), "(null)"},
      {"%.2s", Str("abc"), "ab"},
      {"%5s", Str("ab"), "   ab"},
      {"%-5s|", Str("ab"), "ab   |"},
      {"%5.1s", Str("ab"), "    a"},
      {"del %s\r\n", Str("C:\\X.EXE"), "del C:\\X.EXE\r\n"},
      {"\xFE%s\xFD", Str("\xE7"), "\xFE\xE7\xFD"},  // bytes above 0x7F pass as they are
      {"100%%", None(), "100%"},
      {"%%s", None(), "%s"},
      // Conversions it does not know are copied and take no argument.
      {"%q", None(), "%q"},
      {"%5q", None(), "%5q"},
      {"%S", None(), "%S"},
      {"a%", None(), "a%"},
      {"%-08.3", None(), "%-08.3"},
  };
  for (const Case& c : cases) {
    char buffer[1100];
    // Filled with a byte other than NUL, so that a missing terminator makes the comparison fail.
    std::memset(buffer, 'Z', sizeof buffer);
    int result = c.call(buffer, c.format);
    EXPECT_STREQ(buffer, c.expected) << "format \"" << c.format << '"';
    EXPECT_EQ(result, static_cast<int>(std::strlen(c.expected))) << "format \"" << c.format << '"';
  }
}

TEST(WsprintfTest, SeveralArgumentsInOrder) {
  char buffer[128];
  int result =
      wsprintfA(buffer, "del %s\r\nif exist %s goto Repeat\r\nrmdir %s\r\n", "C:\\A.EXE", "C:\\A.EXE", "C:\\D");
  EXPECT_STREQ(buffer, "del C:\\A.EXE\r\nif exist C:\\A.EXE goto Repeat\r\nrmdir C:\\D\r\n");
  EXPECT_EQ(result, static_cast<int>(std::strlen(buffer)));
  // The result counts the characters of "n=-3 z10" without the NUL; 16 prints as 10 in
  // hexadecimal.
  EXPECT_EQ(wsprintfA(buffer, "%s=%d %c%x", "n", -3, 'z', 16u), 8);
  EXPECT_STREQ(buffer, "n=-3 z10");
}

// Reaches the limit through a long argument, width, precision, format text and left-aligned
// padding. The text is cut to 1023 characters, and the NUL takes the last of the 1024 bytes.
TEST(WsprintfTest, NeverWritesMoreThan1024Bytes) {
  std::string longText(3000, 'p');
  struct Case {
    const char* name;
    Call call;
    const char* format;
  } cases[] = {
      {"long %s", Str(longText.c_str()), "Path: %s"}, {"wide field", Int(5), "%2000d"},
      {"long precision", Int(5), "%.1500d"},          {"long format text", None(), longText.c_str()},
      {"wide %s padding", Str("x"), "%-1500s"},
  };
  for (const Case& c : cases) {
    // Twice the limit, so that a write past byte 1023 lands inside the vector and is found by the
    // loop below.
    std::vector<char> buffer(2048, 'Z');
    int result = c.call(buffer.data(), c.format);
    EXPECT_EQ(result, 1023) << c.name;
    EXPECT_EQ(buffer[1023], 0) << c.name;
    EXPECT_EQ(std::strlen(buffer.data()), 1023u) << c.name;
    // An ASSERT stops at the first overwritten byte, where an EXPECT could report up to 1024 of
    // them.
    for (size_t i = 1024; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'Z') << c.name << ": byte " << i << " written";
  }
  std::vector<char> buffer(2048, 'Z');
  wsprintfA(buffer.data(), "Path: %s", longText.c_str());
  // The cut falls at the end: the text before the long argument is kept.
  EXPECT_EQ(std::string(buffer.data(), 6), "Path: ");
}

}  // namespace
