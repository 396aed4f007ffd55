// SPDX-License-Identifier: MIT
// AppendSeparator and StripSeparator over the paths the program meets, as a table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/separator.h"

namespace {

TEST(SeparatorTest, AppendAndStripTestOnlyTheLastByte) {
  struct Case {
    const char* text;
    const char* appended;
    const char* stripped;
  } cases[] = {
      {"", "", ""},
      {"C:", "C:\\", "C:"},
      {"C:\\", "C:\\", "C:\\"},
      {"C:\\DIR", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\", "C:\\DIR\\", "C:\\DIR"},
      {"C:\\DIR\\\\", "C:\\DIR\\\\", "C:\\DIR\\"},
      {"\\", "\\", "\\"},
      {"\\\\\\", "\\\\\\", "\\\\\\"},      // three bytes are never stripped
      {"\\\\\\\\", "\\\\\\\\", "\\\\\\"},  // four are
      {"A", "A\\", "A"},
      {"ABC\\", "ABC\\", "ABC"},
      {"C:/DIR/", "C:/DIR/\\", "C:/DIR/"},  // a slash is no separator here
      // A double-byte character whose trail byte is 0x5C counts as a backslash.
      {"C:\\\x83\x5C", "C:\\\x83\x5C", "C:\\\x83"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    std::strcpy(buffer, c.text);
    AppendSeparator(buffer);
    EXPECT_STREQ(buffer, c.appended) << "append to \"" << c.text << '"';
    EXPECT_EQ(buffer[std::strlen(c.appended) + 1], 'Z') << "append to \"" << c.text << "\" wrote past its end";

    std::memset(buffer, 'Z', sizeof buffer);
    std::strcpy(buffer, c.text);
    StripSeparator(buffer);
    EXPECT_STREQ(buffer, c.stripped) << "strip \"" << c.text << '"';
    size_t length = std::strlen(c.text);
    EXPECT_EQ(buffer[length + 1], 'Z') << "strip \"" << c.text << "\" wrote past its end";
  }
}

TEST(SeparatorTest, AppendFillsAPathBufferToItsLastByte) {
  char buffer[260];
  std::memset(buffer, 'a', 258);
  buffer[258] = 0;
  AppendSeparator(buffer);
  EXPECT_EQ(buffer[258], '\\');
  EXPECT_EQ(buffer[259], 0);
  AppendSeparator(buffer);  // already ends in one: nothing more is written
  EXPECT_EQ(std::strlen(buffer), 259u);
}

}  // namespace
