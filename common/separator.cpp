// SPDX-License-Identifier: MIT
// Trailing-backslash helpers.
#include "common/separator.h"

#include <cstring>

void AppendSeparator(char* text) {
  size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] == '\\') return;
  text[length] = '\\';
  text[length + 1] = 0;
}

void StripSeparator(char* text) {
  size_t length = std::strlen(text);
  if (length > 3 && text[length - 1] == '\\') text[length - 1] = 0;
}
