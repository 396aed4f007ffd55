// SPDX-License-Identifier: MIT
// Texts on the screen: the columns they take, as their characters show, and their wrapping into
// lines of a width, where paths break after their separators first.
#include "platform/user32/screen_text.h"

#include <gtest/gtest.h>

namespace platform::user32 {
namespace {

TEST(WrapText, APathBreaksAfterItsSeparatorsBeforeItsBlanks) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"C:\\Program Files\\Sample Tools\\README.TXT", 34, {"C:\\Program Files\\Sample Tools\\", "README.TXT"}},
      {"C:\\Program Files\\Sample Tools\\README.TXT", 26, {"C:\\Program Files\\", "Sample Tools\\README.TXT"}},
      // The blank after the path is a break as any other.
      {"Delete C:\\A\\B.TXT now please", 22, {"Delete C:\\A\\B.TXT now", "please"}},
      {"\\\\server\\share name\\file", 18, {"\\\\server\\", "share name\\file"}},
      // No path: blanks, as ever; "and/or" is no path.
      {"this and/or that thing", 12, {"this and/or", "that thing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapText(c.text, c.width), c.lines);
  }
}

// The columns of a text are those of the characters the screen shows for it.
TEST(TextWidth, IsTheWidthOfTheCharactersShown) {
  struct Case {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"README.TXT", 10},
      {"a\nb", 2},                      // a line break takes no column
      {"a\r\nb", 2},                    // a carriage return goes
      {"a\tb\x01\x7f", 5},              // any other control byte shows as a blank
      {"caf\xC3\xA9", 4},               // two bytes, one column
      {"e\xCC\x81", 1},                 // a combining mark takes none
      {"\xE6\x97\xA5\xE6\x9C\xAC", 4},  // East Asian wide: two each
      {"\xEF\xBD\xB1", 1},              // halfwidth katakana: one
      {"\xF0\xA0\x80\x80", 2},          // wide beyond the first plane
      {"\x80\xFF", 2},                  // bytes that start no character: one each
      {"\xE6\x97", 1},                  // a character cut short at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextWidth(c.text), c.width);
    size_t shown = 0;
    for (const TextChar& ch : TextChars(c.text)) shown += ch.width;
    EXPECT_EQ(shown, c.width);
  }
}

}  // namespace
}  // namespace platform::user32
