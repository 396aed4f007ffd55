// SPDX-License-Identifier: MIT
// The registry pass and the depth-first subtree deletion that Windows NT needs.
#include "removal/registry_keys.h"

#include "data/uninstall_data.h"
#include "shell/globals.h"
#include "shell/run_log.h"

namespace {
// Room for one subkey name at each level of the recursion.
constexpr DWORD KEY_NAME_CAPACITY = 1024;
}  // namespace

LONG DeleteKeyTree(HKEY parent, const char* subkey) {
  if (subkey == nullptr || subkey[0] == '\0') return ERROR_BADKEY;
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(parent, subkey, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  if (status != ERROR_SUCCESS) return status;
  char name[KEY_NAME_CAPACITY];
  for (;;) {
    DWORD capacity = KEY_NAME_CAPACITY;
    // Always index 0: the subkey just deleted no longer takes a place in the enumeration.
    status = RegEnumKeyExA(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) status = DeleteKeyTree(key, name);
    if (status != ERROR_SUCCESS) {
      RegCloseKey(key);
      return status;
    }
  }
  status = RegDeleteKeyA(parent, subkey);
  RegCloseKey(key);
  return status;
}

void RemoveRegistryKeys() {
  if (UninstallData.RegKeys == nullptr) return;
  for (uint32_t i = 0; i < UninstallData.RegKeyCount; ++i) {
    const RegKeyEntry* entry = UninstallData.RegKeys[i];
    if (entry == nullptr || entry->SubKey[0] == '\0') continue;
    // The root is the platform's predefined key value, used as the handle as it stands.
    HKEY root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(entry->Root)));
    LONG status = IsNT ? DeleteKeyTree(root, entry->SubKey) : RegDeleteKeyA(root, entry->SubKey);
    LogKey(reinterpret_cast<ULONG_PTR>(root), entry->SubKey, status);
  }
}
