// SPDX-License-Identifier: MIT
// Keys read from a terminal: what the bytes a terminal sends for a key stand for.
#pragma once

#include <functional>
#include <string>

namespace platform::user32 {

// A key read from the terminal.
struct Key {
  // Resize: the terminal changed its size; the box is drawn anew.
  enum Kind { Next, Previous, Enter, Space, Escape, Close, Char, End, Resize, Other } kind = Other;
  std::string utf8;  // the character typed, for Char
};

// The key that starts with the byte `first` read from a terminal: `next` gives the byte after,
// waiting up to `timeoutMs` for it, and false when none came. An escape sequence (arrows,
// Shift+Tab) is read to its final byte; a character, to its last UTF-8 byte.
Key DecodeKey(unsigned char first, const std::function<bool(int timeoutMs, unsigned char* out)>& next);

}  // namespace platform::user32
