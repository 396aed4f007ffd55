// SPDX-License-Identifier: MIT
// The registry pass: deletes every listed key with everything below it.
#pragma once

#include "windows.h"

// Deletes each listed key: DeleteKeyTree on Windows NT, one RegDeleteKeyA on Windows 95/98
// (which removes a whole subtree there). Entries with an empty SubKey are skipped.
void RemoveRegistryKeys();

// Deletes `subkey` below `parent` and all its subkeys, deepest first. 0 when it is all gone;
// ERROR_BADKEY for a null or empty subkey; else the first registry error met, after which the
// keys deleted so far stay deleted and every handle opened on the way is closed.
LONG DeleteKeyTree(HKEY parent, const char* subkey);
