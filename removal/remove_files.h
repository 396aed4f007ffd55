// SPDX-License-Identifier: MIT
// The installed-file removal pass: shared-file counts, fonts, self-registering servers, and
// the deletion of every listed file, asking before a file it may not delete.
#pragma once

#include <cstdint>

#include "windows.h"

// Answer to every later write-protected file: -1 ask, 1 yes to all, 0 no to all.
extern int32_t AnswerToAll;

// The registry key of the shared-file reference counts, under HKEY_LOCAL_MACHINE.
#define SHARED_DLLS_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"
// The named mutex every reader-and-writer of a SharedDLLs count holds while it does, so that
// uninstalls and installs running at once lose no change of a count.
#define SHARED_DLLS_MUTEX "Tidalix.SharedDLLs"

// Walks the installed-file list in order; reports nothing.
void RemoveInstalledFiles();

// True when a failed DeleteFileA's error means the file may not be deleted (write-protected,
// in use, locked), so that the user is asked.
int IsAccessFailure(DWORD error);
