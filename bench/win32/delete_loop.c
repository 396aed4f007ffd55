// SPDX-License-Identifier: MIT
/* DELLOOP.EXE FOLDER FOLDERS PERFOLDER: the limit of the silent uninstall on Wine. Deletes
   FOLDER\D<f>\F<i>.DAT for every folder f and file i with DeleteFileA, and each folder D<f> after
   its files with RemoveDirectoryA, as a plain Win32 C loop. Exit code 0 when every call
   succeeded, 1 when one failed, 2 for a bad command line. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int folders = atoi(argv[2]), perFolder = atoi(argv[3]);
  char path[MAX_PATH];
  int failed = 0;
  for (int f = 0; f < folders; ++f) {
    for (int i = 0; i < perFolder; ++i) {
      snprintf(path, sizeof path, "%s\\D%d\\F%d.DAT", argv[1], f, i);
      if (!DeleteFileA(path)) failed = 1;
    }
    snprintf(path, sizeof path, "%s\\D%d", argv[1], f);
    if (!RemoveDirectoryA(path)) failed = 1;
  }
  return failed;
}
