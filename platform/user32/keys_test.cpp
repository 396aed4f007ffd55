// SPDX-License-Identifier: MIT
// Keys decoded from the bytes a terminal sends.
#include "platform/user32/keys.h"

#include <gtest/gtest.h>

namespace platform::user32 {
namespace {

// Keys from the bytes a terminal sends; a sequence cut short by the end of the input is one key.
TEST(Keys, DecodeFromTheTerminalsBytes) {
  struct Case {
    std::string bytes;
    Key::Kind kind;
    std::string utf8;
    size_t used;  // bytes the key takes
  } cases[] = {
      {"\t", Key::Next, "", 1},
      {"\r", Key::Enter, "", 1},
      {"\n", Key::Enter, "", 1},
      {" ", Key::Space, "", 1},
      {"\x03", Key::Close, "", 1},
      {"\x04", Key::End, "", 1},
      {"\x1b", Key::Escape, "", 1},
      {"\x1b[C", Key::Next, "", 3},
      {"\x1b[B", Key::Next, "", 3},
      {"\x1b[D", Key::Previous, "", 3},
      {"\x1bOA", Key::Previous, "", 3},
      {"\x1b[Z", Key::Previous, "", 3},
      {"\x1b[1;5Cy", Key::Next, "", 6},
      {"\x1b[1;5", Key::Other, "", 5},
      {"\x1bx", Key::Other, "", 2},
      {"y", Key::Char, "y", 1},
      {"\xc3\xa9n", Key::Char, "\xc3\xa9", 2},
      {"\xe3\x81", Key::Char, "\xe3\x81", 2},  // cut short
      {"\x7f", Key::Other, "", 1},
      {"\x01", Key::Other, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    size_t at = 1;
    Key key = DecodeKey(static_cast<unsigned char>(c.bytes[0]), [&](int timeoutMs, unsigned char* out) {
      EXPECT_GE(timeoutMs, 0);
      if (at >= c.bytes.size()) return false;
      *out = static_cast<unsigned char>(c.bytes[at++]);
      return true;
    });
    EXPECT_EQ(key.kind, c.kind);
    EXPECT_EQ(key.utf8, c.utf8);
    EXPECT_EQ(at, c.used);
  }
}

}  // namespace
}  // namespace platform::user32
