// SPDX-License-Identifier: MIT
// The loader's file helpers.
#include "data/file_helpers.h"

HANDLE OpenExistingFile(const char* path, int mode) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  if (mode == FM_WRITE) {
    access = GENERIC_WRITE;
    share = 0;
  } else if (mode == FM_READWRITE) {
    access = GENERIC_READ | GENERIC_WRITE;
  }
  return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int ReadExact(HANDLE file, void* destination, DWORD count) {
  DWORD read = 0;
  if (!ReadFile(file, destination, count, &read, nullptr)) return 1;
  return read == count ? 0 : 1;
}

uint64_t FilePosition(HANDLE file) {
  LONG high = 0;
  DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  return (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
}

void SeekFile(HANDLE file, uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
}

uint64_t FileSize(HANDLE file) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

void CloseFile(HANDLE file) { CloseHandle(file); }
