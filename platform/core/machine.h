// SPDX-License-Identifier: MIT
// The machine a process runs on: a host folder that plays one Windows computer. Holds what
// machine.ini says, finds the machine of the running process, and creates new machines.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct MachineConfig {
  std::string root;  // host path of the machine folder, absolute, no trailing slash
  bool nt = true;    // platform=nt (else the 95/98 family)
  unsigned codepage = 1252;
  bool shortNames = true;
  std::string language = "en";  // what the platform draws its own texts in (standard buttons)
  std::string windows;          // the Windows folder, e.g. C:\WINNT
  std::string system;           // the System folder, e.g. C:\WINNT\System32
};

// The machine of this process: set by UseMachine, else TIDALIX_MACHINE, else the nearest folder
// above the running executable that holds a machine.ini. Null outside any machine. Found once.
const MachineConfig* CurrentMachine();

namespace machine_internal {
extern std::atomic<uint64_t> g_generation;  // machine.cpp
}

// Changes each time the process's machine is set or forgotten (UseMachine, ForgetMachine), after
// the change: what a caller worked out about the machine of one value holds for no other.
inline uint64_t MachineGeneration() { return machine_internal::g_generation.load(std::memory_order_acquire); }

// Why CurrentMachine() found none, in words for a program's message on standard error: that
// TIDALIX_MACHINE names a folder that is no machine, that there is no machine.ini above the
// executable, or that the nearest one cannot be read.
std::string WhyNoMachine();

// Makes `dir` the machine of this process (tools and tests). Returns false, with a reason, when
// `dir` holds no readable machine.ini.
bool UseMachine(const std::string& dir, std::string* error = nullptr);

// Forgets the machine, so the next CurrentMachine() looks again (tests).
void ForgetMachine();

// The languages the platform draws its own texts in: en, de, fr, es, tr, ja.
const std::vector<std::string>& MachineLanguages();

// Reads a machine.ini. False with a reason when it is missing or malformed.
bool ReadMachineIni(const std::string& dir, MachineConfig* out, std::string* error);

// The nearest folder at or above `hostPath`'s folder holding a machine.ini, or "".
std::string FindMachineAbove(const std::string& hostPath);

struct MachineOptions {
  bool nt = true;
  unsigned codepage = 1252;
  bool shortNames = true;
  std::string language = "en";
  std::string userName = "User";
  std::string binDir;  // folder of the built tools, where the command interpreter is found
};

// Creates a machine in `dir`, which must not exist or be empty: machine.ini, drive C: with the
// Windows, System and shell folders, the registry with what a fresh Windows holds for the
// program, and the command interpreter. False with a reason on failure.
bool CreateMachine(const std::string& dir, const MachineOptions& options, std::string* error);

// The shell folders of a fresh machine, as Windows paths, by the names of their Shell Folders
// values ("Desktop", "Fonts", "Programs", "Start Menu", "Startup", ...).
struct ShellFolder {
  const char* valueName;
  std::string path;
};
std::vector<ShellFolder> DefaultShellFolders(const MachineConfig& config, const std::string& userName);
// The user's folder for temporary files on a fresh machine: the TEMP and TMP values of the
// user's environment (HKEY_CURRENT_USER\Environment), where GetTempPathA finds it.
std::string DefaultTempFolder(const MachineConfig& config, const std::string& userName);

}  // namespace platform

namespace platform {
// The host path of an absolute Windows path of the machine in `root`, its components taken as
// they stand (no case matching, no aliases): for folders the stand-in itself lays out.
std::string LiteralHostPath(const std::string& root, const std::string& windowsPath);

// Writes what a fresh Windows holds for the program into the new machine's registry: the Shell
// Folders values, the user's TEMP and TMP, the SharedDLLs, Uninstall and Fonts keys, the Session
// Manager key (advapi32).
bool WriteFreshRegistry(const MachineConfig& config, const std::vector<ShellFolder>& folders,
                        const std::string& tempFolder, std::string* error);
}  // namespace platform
