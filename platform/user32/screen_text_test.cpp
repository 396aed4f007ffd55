// SPDX-License-Identifier: MIT
// The wrapping of texts into lines of a width: paths break after their separators first.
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

}  // namespace
}  // namespace platform::user32
