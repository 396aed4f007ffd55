// SPDX-License-Identifier: MIT
// Any bytes as what a terminal sends while a box waits for a key: each key takes at least its
// first byte, waits for the bytes after it only with a timeout, so that a cut-short sequence
// never blocks, and a typed character is the printable byte it starts with and its UTF-8 rest.
#include <cstdint>
#include <cstdlib>

#include "platform/user32/screen.h"

using platform::user32::Key;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&](int timeoutMs, unsigned char* out) {
    if (timeoutMs < 0) std::abort();  // a byte after the first is never waited for without end
    if (at >= size) return false;
    *out = data[at++];
    return true;
  };
  while (at < size) {
    size_t start = at;
    unsigned char first = data[at++];
    Key key = platform::user32::DecodeKey(first, next);
    if (key.kind == Key::Char) {
      if (key.utf8.empty() || key.utf8.size() > 4 || static_cast<unsigned char>(key.utf8[0]) != first) std::abort();
      if (first < 0x20 || first == 0x7f) std::abort();
      if (key.utf8.size() != at - start) std::abort();
    } else if (!key.utf8.empty() || key.kind == Key::Resize) {
      std::abort();  // only a character carries text; a resize comes from the signal, not the input
    }
  }
  return 0;
}
