// The text of "Delme.bat": six lines that delete the executable until it is free, remove the
// install folder and clear the hidden console.
#pragma once

// Size of the batch text buffer: three times the path limit.
#define BATCH_TEXT_SIZE 780

// Writes `path` into `out` (of `size` bytes) as the batch text names it: unchanged, or in
// double quotes with each % doubled when it holds a blank or a character the command
// interpreter treats specially (& | < > ^ ( ) , ; = %). Returns the length, or -1 when it does
// not fit (out is then the empty text).
int QuoteBatchPath(const char* path, char* out, int size);

// Composes the batch text for the executable `exePath` and the folder `folderPath` into `text`
// (BATCH_TEXT_SIZE bytes). Returns its length without the terminating zero, or -1 when the text
// would not fit the buffer; nothing beyond the buffer is ever written.
int ComposeBatchText(char* text, const char* exePath, const char* folderPath);
