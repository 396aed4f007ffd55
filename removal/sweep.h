// SPDX-License-Identifier: MIT
// The empty-folder sweep that follows the file and shortcut passes.
#pragma once

// Tries to remove the folder that directly holds each listed file (font entries excepted),
// sparing the Windows, System, desktop, Fonts and Programs folders and every folder that holds
// one of them; a candidate is spared as well when any of their paths cannot be read. Leaves the current
// directory at the install folder's parent and InstallFolder with its trailing backslash.
void SweepEmptyFolders();

// Path equality of the sweep: byte for byte after folding A-Z onto a-z, nothing else folded.
int SamePath(const char* a, const char* b);
