// SPDX-License-Identifier: MIT
// Icons, cursors and system colours. Icons come from the executable's own resources (an icon
// group, RT_GROUP_ICON); the system's icons and cursors, asked for with a null instance, are
// fixed handles. System colours are the classic defaults of the platform.
#include <map>
#include <utility>

#include "windows.h"

namespace {

// The GRPICONDIR that heads an icon group: reserved 0, type 1, then the count of entries, each
// of 14 bytes.
bool IsIconGroup(const unsigned char* data, DWORD size) {
  if (data == nullptr || size < 6) return false;
  unsigned reserved = data[0] | data[1] << 8;
  unsigned type = data[2] | data[3] << 8;
  unsigned count = data[4] | data[5] << 8;
  return reserved == 0 && type == 1 && count > 0 && size >= 6 + 14 * count;
}

// Handles of the stand-in's icons and cursors. They are never drawn, so a handle only has to be
// unique and stable: the same icon of the same module gives the same handle, as on the platform.
std::map<std::pair<HINSTANCE, uintptr_t>, uintptr_t>& IconHandles() {
  static std::map<std::pair<HINSTANCE, uintptr_t>, uintptr_t> handles;
  return handles;
}

HICON HandleFor(HINSTANCE instance, uintptr_t key) {
  auto& handles = IconHandles();
  auto [it, added] = handles.emplace(std::make_pair(instance, key), 0);
  if (added) it->second = 0x70000 + 4 * handles.size();
  return reinterpret_cast<HICON>(it->second);
}

bool IsSystemId(LPCSTR name, unsigned low, unsigned high) {
  if (!IS_INTRESOURCE(name)) return false;
  auto id = reinterpret_cast<uintptr_t>(name);
  return id >= low && id <= high;
}

}  // namespace

extern "C" {

DWORD WINAPI GetSysColor(int index) {
  static const COLORREF kClassic[] = {
      RGB(192, 192, 192),  // COLOR_SCROLLBAR
      RGB(0, 128, 128),    // COLOR_BACKGROUND
      RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
      RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
      RGB(192, 192, 192),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(0, 0, 0),        // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
      RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
      RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
      RGB(128, 128, 128),  // COLOR_APPWORKSPACE
      RGB(0, 0, 128),      // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(192, 192, 192),  // COLOR_BTNFACE
      RGB(128, 128, 128),  // COLOR_BTNSHADOW
      RGB(128, 128, 128),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(0, 0, 0),        // COLOR_3DDKSHADOW
      RGB(192, 192, 192),  // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
  };
  if (index < 0 || index >= static_cast<int>(sizeof kClassic / sizeof kClassic[0])) return 0;
  return kClassic[index];
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (instance == nullptr) {
    // IDI_APPLICATION (32512) to IDI_WINLOGO (32517): the system's own icons.
    if (IsSystemId(name, 32512, 32517)) return HandleFor(nullptr, reinterpret_cast<uintptr_t>(name));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HRSRC found = FindResourceA(instance, name, RT_GROUP_ICON);
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HGLOBAL loaded = LoadResource(instance, found);
  auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  if (!IsIconGroup(data, SizeofResource(instance, found))) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return HandleFor(instance, reinterpret_cast<uintptr_t>(found));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // IDC_ARROW (32512) to IDC_HELP (32651): the system's cursors. A program's own cursors are
  // not needed by anything that runs here.
  if (instance == nullptr && IsSystemId(name, 32512, 32651))
    return HandleFor(reinterpret_cast<HINSTANCE>(1), reinterpret_cast<uintptr_t>(name));
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

}  // extern "C"
