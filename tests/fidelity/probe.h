// SPDX-License-Identifier: MIT
// The fidelity probe's shared parts: the helpers every case file uses (the line a case builds,
// the last error as printed, the scratch folder and the small file and process helpers), the CALL
// macro that brackets the call a case judges with the error sentinel, and the cases themselves,
// one file per DLL they call, for the case table in probe.cpp.
#ifndef TIDALIX_TESTS_FIDELITY_PROBE_H
#define TIDALIX_TESTS_FIDELITY_PROBE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "windows.h"
#include <shlobj.h>

namespace probe {

const DWORD kSentinel = 0xdeadbeef;

// The probe's registry key, below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
const char kKey[] = "Software\\TidalixProbe";

// Output: appends to the current case's line.
void Add(const char* format, ...);

// The last error as a case prints it.
const char* ErrorText(DWORD e);

// The last error of a call that failed; after a success the platform leaves it undefined
// (Wine often leaves a code of an inner call), so it is not printed.
const char* OnFail(bool failed, DWORD e);

// The documented answer of the current case on the platforms named ("nt", "95" or "nt,95"): the
// line it must print there, a '*' standing for any text where the documentation leaves that part
// open. Several may be given; the line must be one of those given for its platform. The driver
// prints them after the case's line ("documented NAME: LINE"), and compare.py holds the stand-in's
// line to them even where Wine's line differs.
void Documented(const char* platforms, const char* line);

// Texts printed with their control characters made visible.
const char* Shown(const char* text, int length = -1);

// The probe's own places.
extern char g_self[MAX_PATH];    // the probe's own full path
extern char g_folder[MAX_PATH];  // its folder, with a trailing backslash
extern char g_work[MAX_PATH];    // the scratch folder W\, with a trailing backslash
extern bool g_nt;

// A path below the scratch folder (several may be in use at once).
const char* W(const char* rel);

bool WriteWhole(const char* path, const char* text, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

bool Exists(const char* path);

// Attributes as flags: r(ead-only) h(idden) s(ystem) d(irectory) a(rchive) n(ormal), or "none".
const char* AttributeText(DWORD a);

// Waits for a child and gives its exit code (0xfffffffe when it did not end in time).
DWORD WaitChild(PROCESS_INFORMATION* pi, DWORD ms);

// Starts a command line hidden, optionally suspended.
bool Start(const char* commandLine, DWORD flags, PROCESS_INFORMATION* pi);

// Runs a batch text from the scratch folder and gives its exit state ("ended" or "hung").
const char* RunBatch(const char* name, const char* text);

// ---------------------------------------------------------------------------------------------
// The cases. Each one calls SetLastError(kSentinel) right before the call it judges and reads
// GetLastError right after it.

#define CALL(result, expr)   \
  do {                       \
    SetLastError(kSentinel); \
    result = (expr);         \
    err = GetLastError();    \
  } while (0)

// The cases, by the DLL whose calls they judge (probe_<dll>.cpp); each adds its line's text.

// kernel32
void VersionInfo();
void VersionBadSize();
void ModuleFileName();
void ModuleFileNameShort();
void ModuleHandle();
void CreateMissing();
void CreateDispositions();
void CreateReadOnly();
void CreateHidden();
void CreateFolderAsFile();
void CreateSharing();
void CreateOwnExecutable();
void ReadWriteSeek();
void ReadWriteDenied();
void CloseInvalid();
void DeleteCases();
void DeleteOpen();
void DeleteShared();
void DeleteSharedFolder();
void TrailingDotsAndBlanks();
void CopyCases();
void MoveCases();
void MoveDelayed();
void AttributeCases();
void FolderCases();
void CurrentDirectoryCases();
void OtherProcessCurrentDirectory();
void WindowsAndSystem();
void ShortNames();
void FullPathNames();
void LongPathNames();
void LFileCases();
void ProfileWrite();
void ProfileExisting();
void ProfileBlankSection();
void ProfileRead();
void HeapCases();
void StringCases();
void ProcessExitCodes();
void ProcessSuspended();
void ProcessSuspendedOrphan();
void ProcessMissing();
void Priorities();
void Environment();
void CommandLine();
void BatchPlain();
void BatchQuoted();
void BatchPercent();
void BatchMissingFile();
void LibraryCases();
void LibraryBad();

// user32
void WindowCases();
void MessageQueue();
void MessageBoxFailures();
void DialogCases();
void SysColorAndWsprintf();

// gdi32
void GdiCases();
void FontResources();

// advapi32
void RegistryOpenCreate();
void RegistryRoots();
void RegistryValues();
void RegistryEnum();
void RegistryDelete();
void RegistryAccess();

// shell32
void SpecialFolders();

// ole32
void OleCases();

}  // namespace probe

#endif
