// SPDX-License-Identifier: MIT
// The text of "Delme.bat": it waits while the program still holds the marker folder as its
// current directory, then tries the executable's deletion a bounded number of times, removes the
// install folder and clears the hidden console. It ends whether or not the executable could go.
#pragma once

// Size of the batch text buffer: the executable is named five times, the marker twice, the
// folder once and the batch file itself at most once, each at most a quoted path with every %
// doubled, and 105 bytes of its own.
#define BATCH_TEXT_SIZE 4830
// Size of one quoted path: twice the path limit, the quotes and the zero.
#define BATCH_PATH_SIZE 524

// Writes `path` into `out` (of `size` bytes) as the batch text names it: unchanged, or in
// double quotes with each % doubled when it holds a blank or a character the command
// interpreter treats specially (& | < > ^ ( ) , ; = %). Returns the length, or -1 when it does
// not fit (out is then the empty text).
int QuoteBatchPath(const char* path, char* out, int size);

// Composes the batch text for the executable `exePath`, the folder `folderPath` and the marker
// folder `markerPath` into `text` (BATCH_TEXT_SIZE bytes). Returns its length without the
// terminating zero, or -1 when the text would not fit; nothing beyond the buffer is ever written.
int ComposeBatchText(char* text, const char* exePath, const char* folderPath, const char* markerPath);

// Appends to the composed `text` of `length` bytes the line that deletes the batch file
// `batchPath` itself, for a batch that nothing else deletes later. Returns the new length, or -1
// when it would not fit (text is then the empty text).
int AppendBatchSelfDeletion(char* text, int length, const char* batchPath);
