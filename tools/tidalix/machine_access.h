// SPDX-License-Identifier: MIT
// What the tidalix command does on the computer it works on, alike in both builds: its registry
// through the Win32 registry functions, host files, error texts. What differs between a machine
// folder and a real computer (files, placeholders, code pages, starting programs) is computer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

// A command-line argument (UTF-8) naming a path or key of the current computer, in its code
// page. False, with a reason, when the code page lacks one of its characters.
bool ArgumentToAnsi(const std::string& utf8, std::string* out, std::string* error);

// Comparison of Windows paths and names: only A-Z fold onto a-z, as the uninstaller compares.
bool EqualNoCase(const std::string& a, const std::string& b);
int CompareNoCase(const std::string& a, const std::string& b);

// Registry, through the Win32 functions. Key paths are below a root value (0x80000002 ...).
// Reads a REG_SZ or REG_EXPAND_SZ text. False when the key or value is missing, is no text, or
// cannot be read (RegReadValue tells these apart).
bool RegGetString(uint32_t root, const std::string& subkey, const std::string& name, std::string* out);
// A value as it stands, to be put back later; `exists` is false when the key or the value is
// missing. False, with a reason, only when the registry cannot tell.
struct RegValueState {
  bool exists = false;
  uint32_t type = 0;
  std::string data;
};
// `view` is added to the access the key is opened with: 0, or a registry view of a 64-bit Windows
// (KEY_WOW64_64KEY, KEY_WOW64_32KEY).
bool RegReadValue(uint32_t root, const std::string& subkey, const std::string& name, RegValueState* out,
                  std::string* error, uint32_t view = 0);
// Writes a value of any type (the key created when missing).
bool RegWriteValue(uint32_t root, const std::string& subkey, const std::string& name, uint32_t type,
                   const std::string& data, std::string* error);
// Deletes a value; a key or value that is missing counts as deleted.
bool RegRemoveValue(uint32_t root, const std::string& subkey, const std::string& name, std::string* error);
// Whether a key exists; false with a reason when the registry cannot tell.
bool RegKeyExists(uint32_t root, const std::string& subkey, bool* exists, std::string* error);
// Deletes a key that has no subkeys; one that has some, or is missing, is left alone (and
// *removed tells which).
bool RegRemoveEmptyKey(uint32_t root, const std::string& subkey, bool* removed, std::string* error);
// The names of the subkeys of a key (none when it is missing); false, with a reason, when the
// registry cannot tell. `view` as for RegReadValue.
bool RegSubkeys(uint32_t root, const std::string& subkey, std::vector<std::string>* out, std::string* error,
                uint32_t view = 0);
// A Win32 error code as a short text.
std::string ErrorText(long code);

inline constexpr uint32_t kHKLM = 0x80000002, kHKCU = 0x80000001;
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// The named mutex held while a SharedDLLs count is read and written back, by the uninstaller as
// by the install, so that runs at once lose no change of a count.
inline constexpr char kSharedDllsMutex[] = "Tidalix.SharedDLLs";
inline constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The Fonts key of the current computer (under "Windows NT" on NT).
std::string FontsKey();

}  // namespace tidalix
