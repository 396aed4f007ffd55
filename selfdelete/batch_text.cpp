// SPDX-License-Identifier: MIT
// Composing the text of "Delme.bat".
#include "selfdelete/batch_text.h"

#include <string.h>

#include "windows.h"

// The text, as pieces each followed by a path: the marker (M), the marker's "\NUL" (N), the
// executable (E) or the folder (F). The wait: while the program runs, the marker folder is its
// current directory and cannot be removed; "\NUL" tells a folder on both interpreters. The
// program's current directory is let go at the very end of the process, at most a moment before
// its executable is, so that two more tries of the deletion cover that moment; a file that can
// never be deleted (held by another program, in a folder that refuses it) stays and the batch
// still ends.
static const char* const BatchPieces[] = {
    "M@echo off\r\n:Wait\r\nrmdir ",
    "N\r\nif exist ",
    "E goto Wait\r\ndel ",
    "E\r\nif exist ",
    "E del ",
    "E\r\nif exist ",
    "E del ",
    "F\r\nrmdir ",
};
static const char BatchEnd[] = "\r\n@cls\r\n";

static int NeedsQuotes(const char* path) {
  for (const char* p = path; *p; ++p)
    if (strchr(" &|<>^(),;=%", *p) != NULL) return 1;
  return 0;
}

int QuoteBatchPath(const char* path, char* out, int size) {
  int length = 0;
  if (size <= 0) return -1;
  if (!NeedsQuotes(path)) {
    length = lstrlenA(path);
    if (length >= size) {
      out[0] = 0;
      return -1;
    }
    lstrcpyA(out, path);
    return length;
  }
  out[length++] = '"';
  for (const char* p = path; *p; ++p) {
    int need = *p == '%' ? 2 : 1;
    if (length + need + 2 > size) {  // room for the closing quote and the zero
      out[0] = 0;
      return -1;
    }
    out[length++] = *p;
    if (*p == '%') out[length++] = '%';
  }
  out[length++] = '"';
  out[length] = 0;
  return length;
}

// Appends `piece` at `length` in `text`; the new length, or -1 when it would not fit.
static int AppendPiece(char* text, int length, const char* piece) {
  int pieceLength = lstrlenA(piece);
  if (length < 0 || length + pieceLength >= BATCH_TEXT_SIZE) return -1;
  lstrcpyA(text + length, piece);
  return length + pieceLength;
}

int ComposeBatchText(char* text, const char* exePath, const char* folderPath, const char* markerPath) {
  char exeText[BATCH_PATH_SIZE];
  char folderText[BATCH_PATH_SIZE];
  char markerText[BATCH_PATH_SIZE];
  char nulText[BATCH_PATH_SIZE];
  char nulPath[MAX_PATH + 4];
  text[0] = 0;
  if (lstrlenA(markerPath) >= MAX_PATH) return -1;
  lstrcpyA(nulPath, markerPath);
  lstrcatA(nulPath, "\\NUL");
  if (QuoteBatchPath(exePath, exeText, sizeof exeText) < 0 ||
      QuoteBatchPath(folderPath, folderText, sizeof folderText) < 0 ||
      QuoteBatchPath(markerPath, markerText, sizeof markerText) < 0 ||
      QuoteBatchPath(nulPath, nulText, sizeof nulText) < 0)
    return -1;
  int length = 0;
  for (const char* piece : BatchPieces) {
    const char* path = piece[0] == 'M'   ? markerText
                       : piece[0] == 'N' ? nulText
                       : piece[0] == 'E' ? exeText
                                         : folderText;
    length = AppendPiece(text, length, piece + 1);
    length = AppendPiece(text, length, path);
  }
  length = AppendPiece(text, length, BatchEnd);
  if (length < 0) text[0] = 0;
  return length;
}

int AppendBatchSelfDeletion(char* text, int length, const char* batchPath) {
  char batchText[BATCH_PATH_SIZE];
  if (QuoteBatchPath(batchPath, batchText, sizeof batchText) < 0) length = -1;
  length = AppendPiece(text, length, "del ");
  length = AppendPiece(text, length, batchText);
  length = AppendPiece(text, length, "\r\n");
  if (length < 0) text[0] = 0;
  return length;
}
