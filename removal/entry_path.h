// SPDX-License-Identifier: MIT
// Composing a listed entry's path in WorkPath, for the file pass and the sweep. Every step
// checks that the result fits the 260-byte buffer; an entry that would not fit is skipped.
#pragma once

// Resolves a FileEntry folder into WorkPath: a folder beginning with a dot is InstallFolder,
// followed by the text after ".\" when the second character is a backslash; any other folder
// is copied unchanged. Returns 1, or 0 (WorkPath left empty) when it would not fit.
int ResolveEntryFolder(const char* folder);

// Appends a separator (unless WorkPath is empty or ends with one) and `name` to WorkPath.
// Returns 1, or 0 with WorkPath unchanged when the result would not fit.
int AppendEntryName(const char* name);
