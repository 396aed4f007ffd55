// SPDX-License-Identifier: MIT
// TIDALIX.EXE's answers (see architecture.h): the build installs the products of its own
// architecture, so that their files and keys land in the views their programs see; the list of
// installed programs reads both registry views of a 64-bit Windows, as the system's own list does.
#include <windows.h>

#include "tools/tidalix/architecture.h"
#include "tools/tidalix/machine_access.h"

namespace tidalix {
namespace {

const char* OwnArchitecture() { return sizeof(void*) == 8 ? "x64" : "x86"; }

// Whether this 32-bit process runs on a 64-bit Windows. IsWow64Process came with Windows XP SP2,
// so it is looked up: a Windows without it has no 64-bit view.
bool InWow64() {
  using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
  FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
  BOOL wow64 = FALSE;
  return found != nullptr &&
         reinterpret_cast<IsWow64>(reinterpret_cast<void (*)()>(found))(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

bool TakesArchitecture(const std::string& architecture, std::string* error) {
  if (architecture == OwnArchitecture()) return true;
  bool wide = architecture == "x64";
  *error = std::string("the product is for ") + architecture + " (\"architecture\"), and this TIDALIX.EXE is the " +
           OwnArchitecture() + " build; install it with the " + (wide ? "64" : "32") + "-bit TIDALIX.EXE (" +
           (wide ? "build-win64" : "build-win32") + "\\bin), so that its files and keys land where its " +
           (wide ? "64" : "32") + "-bit programs look for them";
  if (wide && !InWow64()) *error += "; this Windows is a 32-bit one, which runs no 64-bit program";
  return false;
}

std::vector<UninstallPlace> UninstallPlaces() {
  if (sizeof(void*) == 8 || InWow64())
    return {
        {kHKLM, kUninstallKey, KEY_WOW64_64KEY}, {kHKLM, kUninstallKey, KEY_WOW64_32KEY}, {kHKCU, kUninstallKey, 0}};
  return {{kHKLM, kUninstallKey, 0}, {kHKCU, kUninstallKey, 0}};
}

}  // namespace tidalix
