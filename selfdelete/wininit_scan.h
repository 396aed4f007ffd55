// SPDX-License-Identifier: MIT
// Finding the entry that this run wrote into WININIT.INI: the line xyz=BATCH-PATH of the
// [Rename] section, so that only its key is turned into NUL.
#pragma once

// Returns the position of the "x" of "xyz=" in `block` (of `size` bytes), or -1. A match begins
// a line (the start of the block or right after an LF), lies inside a [Rename] section (its name
// matched without regard to case), holds the batch path byte for byte after the "=", and the
// path is followed by CR, LF or the end of the block.
long FindRenameEntry(const char* block, long size, const char* batchPath);
