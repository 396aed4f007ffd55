// Composing the text of "Delme.bat".
#include "selfdelete/batch_text.h"

#include <string.h>

#include "windows.h"

static const char BatchFormat[] =
    "@echo off\r\n:Repeat\r\ndel %s\r\nif exist %s goto Repeat\r\nrmdir %s\r\n@cls\r\n";

// Length of the format's own text, without its three placeholders.
#define BATCH_FIXED_LENGTH 63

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

int ComposeBatchText(char* text, const char* exePath, const char* folderPath) {
  char exeText[BATCH_TEXT_SIZE];
  char folderText[BATCH_TEXT_SIZE];
  int exeLength = QuoteBatchPath(exePath, exeText, sizeof exeText);
  int folderLength = QuoteBatchPath(folderPath, folderText, sizeof folderText);
  text[0] = 0;
  if (exeLength < 0 || folderLength < 0) return -1;
  if (BATCH_FIXED_LENGTH + 2 * exeLength + folderLength >= BATCH_TEXT_SIZE) return -1;
  return wsprintfA(text, BatchFormat, exeText, exeText, folderText);
}
