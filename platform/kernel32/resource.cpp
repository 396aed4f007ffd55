// SPDX-License-Identifier: MIT
// FindResourceA, LoadResource, LockResource and SizeofResource over the running executable's
// resource table. A resource handle points at its table entry; the loaded resource is the data
// itself, which lives as long as the process, so nothing is ever freed.
#include <cstdlib>
#include <cstring>

#include "platform/kernel32/resources.h"

namespace platform {

// An executable without compiled resources.
__attribute__((weak)) ResourceTable ExecutableResources() { return {nullptr, 0}; }

}  // namespace platform

namespace {

// A resource name or type: a number (MAKEINTRESOURCE or "#123") or a string. Only numbers name
// anything in the table; returns false for a string name.
bool NumberOf(LPCSTR name, WORD* out) {
  if (IS_INTRESOURCE(name)) {
    *out = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name[0] != '#' || name[1] == 0) return false;
  unsigned long value = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 0xFFFF) return false;
  }
  *out = static_cast<WORD>(value);
  return true;
}

// The executable's own module: NULL or its instance handle. A loaded library has no resources
// of its own here. Asking for the instance handle leaves the last error as it was.
bool IsOwnModule(HMODULE module) {
  if (module == nullptr) return true;
  DWORD saved = GetLastError();
  bool own = module == GetModuleHandleA(nullptr);
  SetLastError(saved);
  return own;
}

const platform::ResourceEntry* EntryOf(HRSRC resource) {
  platform::ResourceTable table = platform::ExecutableResources();
  auto* entry = reinterpret_cast<const platform::ResourceEntry*>(resource);
  for (size_t i = 0; i < table.count; ++i)
    if (&table.entries[i] == entry) return entry;
  return nullptr;
}

}  // namespace

extern "C" HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WORD typeNumber = 0, nameNumber = 0;
  platform::ResourceTable table =
      IsOwnModule(module) ? platform::ExecutableResources() : platform::ResourceTable{nullptr, 0};
  if (table.count == 0 && IsOwnModule(module)) {  // an image without a resource section
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeKnown = false;
  if (NumberOf(type, &typeNumber)) {
    for (size_t i = 0; i < table.count; ++i) typeKnown |= table.entries[i].type == typeNumber;
  }
  if (!typeKnown) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (NumberOf(name, &nameNumber)) {
    for (size_t i = 0; i < table.count; ++i) {
      const platform::ResourceEntry& e = table.entries[i];
      if (e.type == typeNumber && e.id == nameNumber)
        return reinterpret_cast<HRSRC>(const_cast<platform::ResourceEntry*>(&e));
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  const platform::ResourceEntry* entry = EntryOf(resource);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<BYTE*>(entry->data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

extern "C" DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  const platform::ResourceEntry* entry = EntryOf(resource);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}
