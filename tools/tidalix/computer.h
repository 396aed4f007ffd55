// SPDX-License-Identifier: MIT
// The computer the tidalix command works on. The host build works on a machine folder played by
// the stand-in (computer_host.cpp); the Windows build, TIDALIX.EXE, works on the Windows computer
// it runs on (computer_win32.cpp). Both make, write and mark the computer's files through the
// Win32 file functions (computer_files.cpp), the stand-in's on the host build, so the computer's
// own rules (files in use, attributes, read-only, links) are the one code that decides; the two
// files keep only what truly differs: where the computer and its host files are, its texts, the
// process starter and the log.
//
// Windows paths and texts passed in and out are in the computer's ANSI code page unless a
// function says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

// The separators of a host path: "/" on the host build, "\\" and "/" on Windows.
extern const char kHostSeparators[];

// Makes the machine in host folder `dir` this process's machine (the host build), or checks that
// no machine is named (the Windows build, which works on its own computer). False with a reason.
bool OpenMachine(const std::string& dir, std::string* error);

// The folder of the running tidalix executable (where the uninstaller template and
// sample_server.dll are built), as a path the tool's host-file functions take.
std::string ToolBinDir();
// The uninstaller without a block, as built beside the tool.
std::string DefaultTemplatePath();

// A whole host file (a UTF-8 path on either build). Both refuse what is not a regular file (a
// folder would read as empty); CheckHostFile only looks.
bool ReadHostFile(const std::string& hostPath, std::string* out, std::string* error);
bool CheckHostFile(const std::string& hostPath, std::string* error);

// The host file a manifest's source names: `rest` (a relative path with /, no "..") below the host
// folder `base`. On the host build the kernel walks `rest` from a descriptor of `base`, beneath
// it and following no link, its last component included: a link on the way is refused, the
// error naming it; `out` is then the path with `base` made canonical, so that it holds no link
// at all and ReadSourceFile and CopyIntoNewFile can refuse any; they walk it again from the
// descriptor of `base` the check used, beneath it, so the file read is still below that folder. A
// `base` that cannot be opened is left to the reading, which says why. On Windows `out` is the
// path joined.
bool SourceBeneath(const std::string& base, const std::string& rest, std::string* out, std::string* error);
// A whole source file as SourceBeneath named it, read through no link (on the host build).
bool ReadSourceFile(const std::string& hostPath, std::string* out, std::string* error);

// {Windows}, {System}, {Desktop}, {Programs}, {Fonts}, {StartMenu}, {ProgramFiles} of the current
// computer, and {bin}.
Placeholders MachinePlaceholders();

// The computer's ANSI code page, and whether it is a Windows NT.
unsigned MachineCodepage();
// The code page taken for the texts of a file named by a host path, no machine named: 1252 on the
// host build, the system's on Windows.
unsigned HostFileCodepage();
bool MachineIsNT();

// Texts: UTF-8 to the ANSI bytes of `codepage` (false when a character has no form there) and back.
bool ToAnsi(const std::string& utf8, unsigned codepage, std::string* out);
std::string ToUtf8(const std::string& ansi, unsigned codepage);
// Whether the code page can be converted at all.
bool KnownCodepage(unsigned codepage);

// Files of the computer, by Windows path. Looking up differs by build; what follows it is made
// through the Win32 calls on both (computer_files.cpp).
struct MachineFile {
  bool exists = false;
  bool isDirectory = false;
  std::string host;     // the path the tool's host-file functions and the process starter take
  std::string windows;  // with the case found on disk
};
bool LookUp(const std::string& windowsPath, MachineFile* out, std::string* error);
// The size of a file of the computer in bytes; 0 when it is not there, is no file or cannot be
// asked about (a file deleted while open). The host build asks the resolver's look at it, which
// opens nothing; Windows opens the file.
uint64_t FileBytes(const std::string& windowsPath);
// Creates the folder and every missing folder above it; `created` receives those it made.
bool MakeFolders(const std::string& windowsPath, std::vector<std::string>* created, std::string* error);
// Writes a whole file, replacing one that is there, read-only or not, unless the computer
// refuses (a file in use: the error names the sharing violation, and the file stays as it was).
bool WriteMachineFile(const std::string& windowsPath, const std::string& bytes, bool executable, std::string* error);
bool SetReadOnly(const std::string& windowsPath, std::string* error);
// Copies the host file `source` (as SourceBeneath named it, read through no link) into a new file
// `name` of `folder` (as LookUp found it); fails when the folder holds that name already.
bool CopyIntoNewFile(const MachineFile& folder, const std::string& name, const std::string& source, bool executable,
                     std::string* error);
// What a file the tool has just written needs besides its bytes: on the host build a program of
// the machine is a host executable, so an executable gets the execute bits and any other file
// none; Windows needs nothing.
bool MarkWritten(const MachineFile& file, bool executable, std::string* error);
// The same for a file still open for writing, through its handle `file` (a HANDLE), so that it is
// not looked up again; `windowsPath` names it in the error.
bool MarkWrittenOpen(void* file, const std::string& windowsPath, bool executable, std::string* error);
// A shortcut file at `windowsPath` that opens `target` (a Windows path in UTF-8): a shell link
// on Windows, the machine's own shortcut text in a machine folder.
bool WriteShortcut(const std::string& windowsPath, const std::string& target, std::string* error);
// An absolute Windows path in one form: backslashes, "." and ".." resolved. False when it is none.
bool NormalizeWindowsPath(const std::string& path, std::string* out);

// Self-registering servers: calls DllRegisterServer of the library at `windowsPath`, or
// DllUnregisterServer when `unregister`. On the host build the library is loaded by the
// machine's REGSVR32.EXE, a process of the machine of its own and confined as every one is, so
// nothing of the server runs in the tool; the Windows build loads it into the tool itself, as an
// installer there does. The outcome, with what went wrong in *why (UTF-8):
enum ServerOutcome {
  kServerDone,       // the entry answered a success
  kServerNotLoaded,  // nothing of the library ran: it did not load, or its loader did not start
  kServerNoEntry,    // the library has no such entry
  kServerFailed,     // the entry answered a failure, or its process ended without an answer
};
ServerOutcome CallServer(const std::string& windowsPath, bool unregister, std::string* why);

// Runs a program of the computer by its Windows path with the terminal and standard streams of
// the tool, and gives its exit status as the command's. Returns only with a failure status (and
// a message naming `command`) when the program cannot be started, or, where the program runs as
// a process of its own, with the program's exit status.
int ExecProgram(const std::string& program, const std::vector<std::string>& args, const char* command);

// Runs a program as ExecProgram does and waits for it: its exit status, or a failure status (with
// a message naming `command`) when it cannot be started. `log` receives what the computer
// recorded of this run, one JSON object a line (the host build: the run's lines of the machine's
// log, see docs/machine.md); nothing where the computer keeps no record.
int RunProgramLogged(const std::string& program, const std::vector<std::string>& args, const char* command,
                     std::vector<std::string>* log);

}  // namespace tidalix
