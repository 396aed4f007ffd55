// SPDX-License-Identifier: MIT
// The empty-folder sweep. Each listed file gives one candidate, the folder that directly holds
// it; consecutive entries in one folder give one attempt. Removal is a single RemoveDirectoryA,
// so only folders that are already empty go, and only when the sweep could read where every
// protected folder is and none of them is the candidate or lies inside it.
#include "removal/sweep.h"

#include <cstring>

#include "common/paths.h"
#include "common/separator.h"
#include "data/uninstall_data.h"
#include "removal/entry_path.h"
#include "shell/run_log.h"
#include "shlobj.h"
#include "windows.h"

int SamePath(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return 1;  // the usual answer: the same folder as the last entry's
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == '\0') return 1;
      continue;
    }
    // Bytes that differ can still be one letter in two cases.
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return 0;
  }
}

namespace {

// The path of a shell folder into `buffer`; 1 when it was obtained. The item ID list the shell
// hands over is released once its path has been read.
int ShellFolderPath(int csidl, char* buffer) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr) return 0;
  int ok = SHGetPathFromIDListA(list, buffer) ? 1 : 0;
  CoTaskMemFree(list);
  return ok;
}

// The protected folder `index` (0 to 4, in the order they are compared) into `buffer`.
int ProtectedFolderPath(int index, char* buffer) {
  buffer[0] = '\0';
  UINT length = 0;
  switch (index) {
    case 0: length = GetWindowsDirectoryA(buffer, PATH_BUFFER_SIZE); break;
    case 1: length = GetSystemDirectoryA(buffer, PATH_BUFFER_SIZE); break;
    case 2: return ShellFolderPath(CSIDL_DESKTOP, buffer);
    case 3: return ShellFolderPath(CSIDL_FONTS, buffer);
    case 4: return ShellFolderPath(CSIDL_PROGRAMS, buffer);
    default: return 0;
  }
  return length != 0 && length < PATH_BUFFER_SIZE;
}

// Whether `inner` lies below `outer`, compared as SamePath compares.
int LiesInside(const char* inner, const char* outer) {
  size_t length = std::strlen(outer);
  if (length == 0 || std::strlen(inner) <= length) return 0;
  char head[PATH_BUFFER_SIZE];
  std::memcpy(head, inner, length);
  head[length] = '\0';
  return SamePath(head, outer) && (outer[length - 1] == '\\' || inner[length] == '\\');
}

// 1 when the candidate may be tried: every protected folder's path was read, and none of them
// is the candidate or lies inside it. A path that cannot be read (the registry behind the shell
// folders busy or damaged) proves nothing, so the candidate stays.
int MayRemoveFolder(const char* candidate) {
  char protectedPath[PATH_BUFFER_SIZE];
  for (int index = 0; index < 5; ++index) {
    if (!ProtectedFolderPath(index, protectedPath)) return 0;
    protectedPath[PATH_BUFFER_SIZE - 1] = '\0';
    StripSeparator(protectedPath);
    if (protectedPath[0] == '\0') return 0;
    if (SamePath(protectedPath, candidate) || LiesInside(protectedPath, candidate)) return 0;
  }
  return 1;
}

// The candidate folder of an entry in WorkPath; 0 when the entry gives none.
int ComposeCandidate(const FileEntry* entry) {
  if (entry->Flags & FE_FONT) return 0;
  if (!ResolveEntryFolder(entry->Folder)) return 0;
  if (entry->Name[0] != '\0') {
    if (!AppendEntryName(entry->Name)) return 0;
    char* cut = std::strrchr(WorkPath, '\\');
    if (cut == nullptr) return 0;
    *cut = '\0';
  }
  StripSeparator(WorkPath);
  // A bare drive designator names that drive's current directory, never its root: try the root,
  // which can never be removed, instead.
  if (WorkPath[0] != '\0' && WorkPath[1] == ':' && WorkPath[2] == '\0') std::strcpy(WorkPath + 2, "\\");
  return 1;
}

}  // namespace

void SweepEmptyFolders() {
  StripSeparator(InstallFolder);
  SetCurrentDirectoryA(InstallFolder);
  SetCurrentDirectoryA("..");
  AppendSeparator(InstallFolder);

  char lastTried[PATH_BUFFER_SIZE] = "";
  if (UninstallData.Files == nullptr) return;
  for (uint32_t i = 0; i < UninstallData.FileCount; ++i) {
    const FileEntry* entry = UninstallData.Files[i];
    if (entry == nullptr || !ComposeCandidate(entry)) continue;
    if (SamePath(WorkPath, lastTried)) continue;
    if (!MayRemoveFolder(WorkPath)) continue;
    std::strcpy(lastTried, WorkPath);
    if (RemoveDirectoryA(WorkPath)) LogLine("removed folder", WorkPath, nullptr);
  }
}
