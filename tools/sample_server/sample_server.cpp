// SPDX-License-Identifier: MIT
// The sample product's self-registering server. DllRegisterServer writes its class key and its
// own key; DllUnregisterServer deletes them again, deepest key first, so it works on NT where a
// key with subkeys cannot be deleted; the CLSID key goes too when it was there only for this
// server. Both call the registry functions of the program that
// loaded the library.
#include "windows.h"

namespace {

HKEY const kRoot = HKEY_LOCAL_MACHINE;
const char kClassKey[] = "Software\\Classes\\CLSID\\{5A3C9E41-7B2D-4F18-9C6A-0D2E8B4F1A73}";
const char kServerKey[] = "Software\\Classes\\CLSID\\{5A3C9E41-7B2D-4F18-9C6A-0D2E8B4F1A73}\\InprocServer32";
const char kOwnKey[] = "Software\\Sample Server";
const char kClsidKey[] = "Software\\Classes\\CLSID";

// Deletes the key only when nothing is left in it: a machine without other classes gets back the
// registry it had, one with other classes keeps them (on 95 RegDeleteKeyA would take them too).
void DeleteIfEmpty(const char* subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(kRoot, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char name[260];
  DWORD size = sizeof name;
  bool hasKey = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
  size = sizeof name;
  bool hasValue = RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
  RegCloseKey(key);
  if (!hasKey && !hasValue) RegDeleteKeyA(kRoot, subkey);
}

LONG SetString(const char* subkey, const char* name, const char* value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(kRoot, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD size = 0;
  while (value[size]) ++size;
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size + 1);
  RegCloseKey(key);
  return rc;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllRegisterServer() {
  if (SetString(kClassKey, "", "Sample Server Object") != ERROR_SUCCESS ||
      SetString(kServerKey, "", "sample_server.dll") != ERROR_SUCCESS ||
      SetString(kServerKey, "ThreadingModel", "Apartment") != ERROR_SUCCESS ||
      SetString(kOwnKey, "Registered", "yes") != ERROR_SUCCESS)
    return static_cast<HRESULT>(0x80004005);  // E_FAIL
  return 0;
}

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllUnregisterServer() {
  RegDeleteKeyA(kRoot, kServerKey);
  RegDeleteKeyA(kRoot, kClassKey);
  DeleteIfEmpty(kClsidKey);
  RegDeleteKeyA(kRoot, kOwnKey);
  return 0;
}
