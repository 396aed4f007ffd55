// SPDX-License-Identifier: MIT
/* READBLOCK.EXE FILE OFFSET: the limit of the block load on Wine. Reads FILE from OFFSET to its
   end with one ReadFile into one allocation, then shows one message box as the uninstaller's
   confirmation and exits. Exit code 1 when the file cannot be read, 2 for a bad command line. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD offset = (DWORD)strtoul(argv[2], NULL, 10), size = GetFileSize(file, NULL), got = 0;
  if (size == INVALID_FILE_SIZE || size < offset || SetFilePointer(file, (LONG)offset, NULL, FILE_BEGIN) != offset)
    return 1;
  void* block = HeapAlloc(GetProcessHeap(), 0, size - offset + 1);
  if (block == NULL || !ReadFile(file, block, size - offset, &got, NULL) || got != size - offset) return 1;
  CloseHandle(file);
  MessageBoxA(NULL, "Remove Loader?", "Loader", MB_OKCANCEL | MB_ICONINFORMATION);
  HeapFree(GetProcessHeap(), 0, block);
  return 0;
}
