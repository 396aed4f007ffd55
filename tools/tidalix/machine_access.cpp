// SPDX-License-Identifier: MIT
// What the tidalix command does alike on every computer (see machine_access.h): the registry
// through the Win32 functions, host files through the C++ library, error texts.
#include "tools/tidalix/machine_access.h"

#include "windows.h"

namespace tidalix {
namespace {

// Reads, writes, lists and deletes registry keys and values, with helpers for fonts, code pages
// and comparing names. Each registry operation opens its key by root and path, does its work and
// closes the handle before it reports, so nothing is held open from one call to the next. Where a
// function takes an error text, a failure is worded with ErrorText and passed through Fail, whose
// false becomes the caller's own result. When reading, listing or removing, a missing key is an
// ordinary answer and not a failure, except in RegGetString, which gives a plain false for
// whatever goes wrong.
bool Fail(std::string* error, const std::string& what) {
  // A null error is allowed; the caller then learns only that the call failed.
  if (error) *error = what;
  return false;
}

// The detour through LONG sign-extends the root, as the Windows headers do for the predefined
// keys: 0x80000002 becomes 0xFFFFFFFF80000002 in a 64-bit build and stays as it is in a 32-bit
// one.
HKEY RootHandle(uint32_t root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root))); }

}  // namespace

std::string ErrorText(long code) {
  switch (code) {
    case 2: return "error 2 (file not found)";
    case 3: return "error 3 (path not found)";
    case 5: return "error 5 (access denied)";
    case 6: return "error 6 (invalid handle)";
    case 32: return "error 32 (sharing violation)";
    case 120: return "error 120 (not implemented in this stand-in)";
    case 206: return "error 206 (path too long)";
    // What a registry that cannot be read or written answers.
    case 19: return "error 19 (the machine is read-only)";
    case 112: return "error 112 (the disk is full)";
    case 170: return "error 170 (busy: another program holds the registry)";
    case 1009:
    case 1015: return "error " + std::to_string(code) + " (the registry is damaged)";
    case 1016: return "error 1016 (the registry cannot be read or written: a disk I/O failure)";
    default: return "error " + std::to_string(code);
  }
}

std::string FontsKey() {
  return MachineIsNT() ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                       : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

bool ArgumentToAnsi(const std::string& utf8, std::string* out, std::string* error) {
  if (ToAnsi(utf8, MachineCodepage(), out)) return true;
  return Fail(error, "\"" + utf8 + "\": the machine's code page cannot represent it");
}

// Folding maps one byte to one byte, so texts of different lengths can't be equal and the
// comparison is skipped for them.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Only A to Z are folded, whatever the locale; bytes from 0x80 up compare by their unsigned value
// and so sort after ASCII. "B" against "a" gives 98 - 97 = 1; when one text begins the other, the
// shorter comes first, so "ab" against "ABC" gives -1.
int CompareNoCase(const std::string& a, const std::string& b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

static bool SetValue(uint32_t root, const std::string& subkey, const std::string& name, DWORD type, const BYTE* data,
                     DWORD size, std::string* error) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Opens the key if it is there and creates it, with any missing parents, if not. A key created
  // here stays even when setting the value then fails.
  LONG rc = RegCreateKeyExA(RootHandle(root), subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition);
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be created (" + ErrorText(rc) + ")");
  rc = RegSetValueExA(key, name.c_str(), 0, type, data, size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    return Fail(error, "value \"" + name + "\" of " + subkey + ": cannot be set (" + ErrorText(rc) + ")");
  return true;
}

static bool GetValue(uint32_t root, const std::string& subkey, const std::string& name, DWORD* type,
                     std::string* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query, without a buffer, asks only for the size; the second fetches the bytes. A
  // value that grows in between makes the second one fail, and the result is false.
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    data->assign(size, '\0');
    rc = RegQueryValueExA(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
    data->resize(size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool RegGetString(uint32_t root, const std::string& subkey, const std::string& name, std::string* out) {
  DWORD type = 0;
  std::string data;
  if (!GetValue(root, subkey, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The stored data usually includes its terminating NUL, so the text ends at the first one: the 5
  // bytes of "C:\X" with its NUL give 4 characters. Data stored without a NUL is taken whole.
  // Variables in a REG_EXPAND_SZ are left unexpanded.
  size_t nul = data.find('\0');
  *out = nul == std::string::npos ? data : data.substr(0, nul);
  return true;
}

// True with exists false means that the key or the value is not there; false means that it could
// not be read. The data is kept raw, terminating NULs included, and counts only when exists is
// true. The bits of view are added to the access rights of the open.
bool RegReadValue(uint32_t root, const std::string& subkey, const std::string& name, RegValueState* out,
                  std::string* error, uint32_t view) {
  *out = RegValueState();
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ | view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  DWORD type = 0, size = 0;
  rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    out->data.assign(size, '\0');
    rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(out->data.data()), &size);
    out->data.resize(size);
  }
  RegCloseKey(key);
  // A key another process deleted after it was opened holds no value any more.
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) return true;
  if (rc != ERROR_SUCCESS)
    return Fail(error, "value \"" + name + "\" of " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  out->exists = true;
  out->type = type;
  return true;
}

// The bytes are written exactly as given, so for a string type the caller's data must already
// include the terminating NUL.
bool RegWriteValue(uint32_t root, const std::string& subkey, const std::string& name, uint32_t type,
                   const std::string& data, std::string* error) {
  return SetValue(root, subkey, name, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()),
                  error);
}

// A key or value that is already gone counts as removed, so the call can be repeated.
bool RegRemoveValue(uint32_t root, const std::string& subkey, const std::string& name, std::string* error) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be opened (" + ErrorText(rc) + ")");
  rc = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return Fail(error, "value \"" + name + "\" of " + subkey + ": cannot be deleted (" + ErrorText(rc) + ")");
  return true;
}

// exists is false after a failure too, so it means "absent" only when the function returns true.
bool RegKeyExists(uint32_t root, const std::string& subkey, bool* exists, std::string* error) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ, &key);
  *exists = rc == ERROR_SUCCESS;
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  return true;
}

// Emptiness is judged by subkeys alone: values are not looked at and go with the key. removed is
// true only when this call deleted the key; a key that was missing or kept gives true with removed
// false.
bool RegRemoveEmptyKey(uint32_t root, const std::string& subkey, bool* removed, std::string* error) {
  *removed = false;
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  char name[256];
  DWORD size = sizeof name;
  rc = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS) return true;  // someone else's keys below it keep it
  // Only a definite "no more items" lets the deletion go on. This matters most on Windows 9x,
  // where RegDeleteKeyA deletes the subkeys as well.
  if (rc != ERROR_NO_MORE_ITEMS) return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  rc = RegDeleteKeyA(RootHandle(root), subkey.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    return Fail(error, "key " + subkey + ": cannot be deleted (" + ErrorText(rc) + ")");
  *removed = rc == ERROR_SUCCESS;
  return true;
}

bool RegSubkeys(uint32_t root, const std::string& subkey, std::vector<std::string>* out, std::string* error,
                uint32_t view) {
  out->clear();
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ | view, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  for (DWORD i = 0;; ++i) {
    char name[256];
    // size goes in as the buffer's capacity and comes back as the name's length without the NUL (3
    // for "Run"), so it must be set anew for each name.
    DWORD size = sizeof name;
    rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    out->emplace_back(name, size);
  }
  RegCloseKey(key);
  // The loop stops at whatever is not a success, and only here is the end of the list told from a
  // failure. After a failure out still holds the names read so far.
  if (rc != ERROR_NO_MORE_ITEMS) return Fail(error, "key " + subkey + ": cannot be read (" + ErrorText(rc) + ")");
  return true;
}

}  // namespace tidalix
