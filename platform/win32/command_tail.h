// SPDX-License-Identifier: MIT
// The command line past the program's own name (quoted or not) and the blanks after it: what the
// C runtime hands WinMain, for programs of the Windows build that start without it.
#pragma once

#include <windows.h>

inline LPSTR CommandTail(LPSTR line) {
  if (line == NULL) return line;
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}
