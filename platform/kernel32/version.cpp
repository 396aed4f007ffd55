// SPDX-License-Identifier: MIT
// The platform version and the running module: GetVersionExA, GetModuleFileNameA,
// GetModuleHandleA.
#include <cstring>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/errno_map.h"
#include "windows.h"

using platform::Fail;

namespace {

// The instance handle of the running executable, where a Win32 executable is loaded.
const HMODULE kModuleInstance = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));

}  // namespace

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const platform::MachineConfig* m = platform::CurrentMachine();
  bool nt = m == nullptr || m->nt;
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = 4;
  info->dwMinorVersion = 0;
  // On Windows 95 the build number's high word repeats the major and minor version (4.00.950).
  info->dwBuildNumber = nt ? 1381 : 0x04000000u | 950;
  info->dwPlatformId = nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
  if (size == sizeof(OSVERSIONINFOEXA) && nt)
    reinterpret_cast<OSVERSIONINFOEXA*>(info)->wProductType = 1;  // a workstation
  return TRUE;
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (module != nullptr && module != kModuleInstance) {
    Fail(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string& path = platform::ModulePath();
  if (path.empty()) {  // the executable lies outside the machine
    Fail(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (name == nullptr || size == 0) {
    Fail(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (size > path.size()) {
    std::memcpy(name, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  // Too small: as much as fits with its terminator, the size as result.
  std::memcpy(name, path.data(), size - 1);
  name[size - 1] = 0;
  Fail(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return kModuleInstance;
  // The running executable by its file name, with or without the ".EXE".
  const std::string& path = platform::ModulePath();
  std::string file = path.substr(path.find_last_of('\\') + 1);
  std::string wanted = name;
  std::string withExe = wanted + ".exe";
  if (!file.empty() && (platform::EqualNoCase(file, wanted) || platform::EqualNoCase(file, withExe) ||
                        platform::EqualNoCase(path, wanted)))
    return kModuleInstance;
  Fail(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
