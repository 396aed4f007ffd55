// SPDX-License-Identifier: MIT
// The fidelity probe's shell32 cases: the special folders and the shell's record of them.
#include "probe.h"

namespace probe {

void SpecialFolders() {
  const struct {
    const char* name;
    int csidl;
    const char* shellValue;
  } rows[] = {{"desktop", CSIDL_DESKTOP, "Desktop"},
              {"desktopdir", CSIDL_DESKTOPDIRECTORY, "Desktop"},
              {"fonts", CSIDL_FONTS, "Fonts"},
              {"programs", CSIDL_PROGRAMS, "Programs"},
              {"startmenu", CSIDL_STARTMENU, "Start Menu"}};
  char desktop[MAX_PATH] = "";
  for (const auto& r : rows) {
    LPITEMIDLIST list = NULL;
    HRESULT hr = SHGetSpecialFolderLocation(NULL, r.csidl, &list);
    char path[MAX_PATH];
    path[0] = 0;
    BOOL ok = list ? SHGetPathFromIDListA(list, path) : FALSE;
    if (r.csidl == CSIDL_DESKTOPDIRECTORY) snprintf(desktop, sizeof desktop, "%s", path);
    // The shell's own record of the folder, as an installer reads it.
    char value[MAX_PATH] = "";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_QUERY_VALUE, &key) == 0) {
      DWORD size = sizeof value;
      if (RegQueryValueExA(key, r.shellValue, NULL, NULL, (BYTE*)value, &size) != 0) value[0] = 0;
      RegCloseKey(key);
    }
    Add("%s%s=0x%lx/%d folder=%s abs=%d shell-folders=%s", r.name == rows[0].name ? "" : " ", r.name,
        (unsigned long)(DWORD)hr, ok,
        AttributeText(GetFileAttributesA(path) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)),
        path[1] == ':' && path[2] == '\\', value[0] == 0 ? "none" : (lstrcmpiA(value, path) == 0 ? "same" : "other"));
    LPMALLOC malloc = NULL;
    if (list && SHGetMalloc(&malloc) == S_OK) {
      malloc->Free(list);
      malloc->Release();
    }
  }
  (void)desktop;
  LPITEMIDLIST list = NULL;
  HRESULT hr = SHGetSpecialFolderLocation(NULL, 0x7777, &list);
  Add(" bad=0x%lx list=%s", (unsigned long)(DWORD)hr, list ? "set" : "NULL");
}

}  // namespace probe
