// SPDX-License-Identifier: MIT
// The loader's file helpers: open an existing file, read an exact number of bytes, and move
// about in it, all through the platform's file calls.
#pragma once

#include <cstdint>

#include "windows.h"

// File-open modes of OpenExistingFile; any value other than FM_WRITE and FM_READWRITE reads.
constexpr int FM_READ = 0;
constexpr int FM_WRITE = 1;
constexpr int FM_READWRITE = 2;

// Opens an existing file in the given mode; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenExistingFile(const char* path, int mode);
// 0 when exactly `count` bytes were read into `destination`; 1 when the read failed or fell short.
int ReadExact(HANDLE file, void* destination, DWORD count);
// The current position, counted from the start of the file.
uint64_t FilePosition(HANDLE file);
// Moves to `position`, counted from the start of the file. The result is not checked.
void SeekFile(HANDLE file, uint64_t position);
// The file's size in bytes; 0 when it cannot be told.
uint64_t FileSize(HANDLE file);
void CloseFile(HANDLE file);
