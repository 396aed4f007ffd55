// What the tidalix command does inside a machine: opening it, reading and writing its files
// through the path resolver (so nothing outside the machine folder is reached and no host link
// is followed), its registry through the Win32 registry functions, and texts between UTF-8 and
// the machine's code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

// Makes the machine in host folder `dir` this process's machine. False with a reason.
bool OpenMachine(const std::string& dir, std::string* error);

// The folder of the running tidalix executable (where remover and sample_server.dll are built).
std::string ToolBinDir();

// {Windows}, {System}, {Desktop}, {Programs}, {Fonts}, {StartMenu}, {ProgramFiles} of the current
// machine (the Shell Folders values, else the machine's defaults) and {bin}.
Placeholders MachinePlaceholders();

// Texts: UTF-8 to the ANSI bytes of `codepage` (false when a character has no form there) and back.
bool ToAnsi(const std::string& utf8, unsigned codepage, std::string* out);
std::string ToUtf8(const std::string& ansi, unsigned codepage);
// Whether the code page can be converted at all.
bool KnownCodepage(unsigned codepage);
// A command-line argument (UTF-8) naming a path or key of the current machine, in the machine's
// code page. False, with a reason, when the code page lacks one of its characters.
bool ArgumentToAnsi(const std::string& utf8, std::string* out, std::string* error);

// Files of the machine, by Windows path.
struct MachineFile {
  bool exists = false;
  bool isDirectory = false;
  std::string host;     // host path
  std::string windows;  // with the case found on disk
};
bool LookUp(const std::string& windowsPath, MachineFile* out, std::string* error);
// Creates the folder and every missing folder above it; `created` receives those it made.
bool MakeFolders(const std::string& windowsPath, std::vector<std::string>* created, std::string* error);
// Writes a whole file (replacing one that is there, read-only or not; never through a link).
bool WriteMachineFile(const std::string& windowsPath, const std::string& bytes, bool executable, std::string* error);
bool SetReadOnly(const std::string& windowsPath, std::string* error);

// Host files.
bool ReadHostFile(const std::string& hostPath, std::string* out, std::string* error);

// Registry, through the Win32 functions. Key paths are below a root value (0x80000002 ...).
bool RegSetString(uint32_t root, const std::string& subkey, const std::string& name, const std::string& value,
                  std::string* error);
bool RegSetDword(uint32_t root, const std::string& subkey, const std::string& name, uint32_t value,
                 std::string* error);
// Reads a value: REG_SZ text or REG_DWORD. False when the key or value is missing.
bool RegGetString(uint32_t root, const std::string& subkey, const std::string& name, std::string* out);
bool RegGetDword(uint32_t root, const std::string& subkey, const std::string& name, uint32_t* out);
// The names of the subkeys of a key (empty when it is missing).
std::vector<std::string> RegSubkeys(uint32_t root, const std::string& subkey);
// A Win32 error code as a short text.
std::string ErrorText(long code);

inline constexpr uint32_t kHKLM = 0x80000002, kHKCU = 0x80000001;
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
inline constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The Fonts key of the current machine (under "Windows NT" on NT).
std::string FontsKey();

}  // namespace tidalix
