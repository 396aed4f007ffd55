// SPDX-License-Identifier: MIT
// The 64-bit sample product's self-registering server. DllRegisterServer writes its class key and
// its own key, which says how wide the code that wrote it is ("Bits", 64 in the 64-bit build), so
// that a reader sees in which registry view a 64-bit server's keys land; DllUnregisterServer
// deletes them again, deepest key first (NT refuses a key with subkeys), and the CLSID key too
// when it was there only for this server. Both call the registry functions of the program that
// loaded the library.
#include "windows.h"

namespace {

HKEY const kRoot = HKEY_LOCAL_MACHINE;
const char kClassKey[] = "Software\\Classes\\CLSID\\{3E7B1C55-92A4-4D6E-8F31-6C0B5A9D2E47}";
const char kServerKey[] = "Software\\Classes\\CLSID\\{3E7B1C55-92A4-4D6E-8F31-6C0B5A9D2E47}\\InprocServer32";
const char kOwnKey[] = "Software\\Sample Server x64";
const char kClsidKey[] = "Software\\Classes\\CLSID";

// Deletes the key only when nothing is left in it, so that other classes stay.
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

LONG Set(const char* subkey, const char* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(kRoot, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(key, name, 0, type, data, size);
  RegCloseKey(key);
  return rc;
}

LONG SetString(const char* subkey, const char* name, const char* value) {
  DWORD size = 0;
  while (value[size]) ++size;
  return Set(subkey, name, REG_SZ, reinterpret_cast<const BYTE*>(value), size + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllRegisterServer() {
  DWORD bits = static_cast<DWORD>(sizeof(void*) * 8);
  if (SetString(kClassKey, "", "Sample x64 Server Object") != ERROR_SUCCESS ||
      SetString(kServerKey, "", "SRV64.DLL") != ERROR_SUCCESS ||
      SetString(kServerKey, "ThreadingModel", "Both") != ERROR_SUCCESS ||
      Set(kOwnKey, "Bits", REG_DWORD, reinterpret_cast<const BYTE*>(&bits), sizeof bits) != ERROR_SUCCESS)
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
