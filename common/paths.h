// SPDX-License-Identifier: MIT
// The three path buffers every part of the program shares, 260 bytes each, NUL-terminated
// ANSI text. Allocated zero-filled at start-up and freed at shut-down.
#pragma once

#include "windows.h"

constexpr int PATH_BUFFER_SIZE = MAX_PATH;

// Folder of the running executable, kept with a trailing backslash.
extern char* InstallFolder;
// Scratch path of the removal passes and the self-deletion.
extern char* WorkPath;
// The executable's full path, for reading the block and for its error message.
extern char* ModulePath;
