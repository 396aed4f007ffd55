// SPDX-License-Identifier: MIT
// Keys from the bytes a terminal sends.
#include "platform/user32/keys.h"

#include "platform/user32/screen_text.h"

namespace platform::user32 {

// Turns one byte, plus whatever follow-up bytes `next` hands over, into a single Key. Control
// bytes are settled at once, Esc may open a sequence, and the rest become a Char; a byte with no
// meaning here stays Key::Other.
Key DecodeKey(unsigned char c, const std::function<bool(int timeoutMs, unsigned char* out)>& next) {
  Key key;
  switch (c) {
    case '\t': key.kind = Key::Next; return key;
    case '\r':
    case '\n': key.kind = Key::Enter; return key;
    case ' ': key.kind = Key::Space; return key;
    case 0x03: key.kind = Key::Close; return key;  // Ctrl-C stands for the title bar's close box
    case 0x04: key.kind = Key::End; return key;
    default: break;
  }
  if (c == 0x1b) {
    unsigned char more = 0;
    // Only silence tells the Esc key from the first byte of a sequence.
    if (!next(50, &more)) {
      key.kind = Key::Escape;
      return key;
    }
    if (more != '[' && more != 'O') return key;  // Alt+key: nothing here
    unsigned char final = 0;
    // In ESC [ 1 ; 5 C the bytes before C lie below 0x40 and are skipped. After a timeout `final`
    // matches no arrow.
    while (next(50, &final) && !(final >= 0x40 && final <= 0x7e)) {}
    if (final == 'C' || final == 'B') key.kind = Key::Next;
    else if (final == 'D' || final == 'A' || final == 'Z') key.kind = Key::Previous;
    return key;
  }
  if (c < 0x20 || c == 0x7f) return key;
  key.kind = Key::Char;
  key.utf8 = std::string(1, static_cast<char>(c));
  size_t len = Utf8CharLength(c);
  for (size_t i = 1; i < len; ++i) {
    unsigned char more = 0;
    if (!next(50, &more)) break;
    key.utf8 += static_cast<char>(more);
  }
  return key;
}

}  // namespace platform::user32
