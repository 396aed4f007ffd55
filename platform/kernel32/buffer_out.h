// SPDX-License-Identifier: MIT
// Copying a text result into a caller's buffer with the size rules of the Win32 text getters.
#pragma once

#include <cstring>
#include <string>

#include "windows.h"

namespace platform {

// When the text and its terminator fit in `size` bytes, copies them and returns the length of
// the text; otherwise leaves the buffer alone and returns the size needed, terminator included.
inline DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memmove(buffer, text.c_str(), text.size() + 1);  // source and buffer may be the same
  return static_cast<DWORD>(text.size());
}

}  // namespace platform
