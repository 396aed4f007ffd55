// SPDX-License-Identifier: MIT
// The scan of WININIT.INI for this run's [Rename] entry.
#include "selfdelete/wininit_scan.h"

#include <string.h>

// Whether the line at `line` (up to `end`) is a section header naming Rename.
static int IsRenameHeader(const char* line, const char* end) {
  static const char Name[] = "rename";
  const char* p = line;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p >= end || *p != '[') return 0;
  ++p;
  for (int i = 0; Name[i]; ++i, ++p) {
    if (p >= end) return 0;
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != Name[i]) return 0;
  }
  return p < end && *p == ']';
}

static int IsHeader(const char* line, const char* end) {
  const char* p = line;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p < end && *p == '[';
}

long FindRenameEntry(const char* block, long size, const char* batchPath) {
  long pathLength = (long)strlen(batchPath);
  int inRename = 0;
  long start = 0;
  if (block == NULL || size <= 0) return -1;
  while (start < size) {
    const char* lf = (const char*)memchr(block + start, '\n', (size_t)(size - start));
    long end = lf ? (long)(lf - block) : size;  // the line is [start, end)
    if (IsHeader(block + start, block + end)) {
      inRename = IsRenameHeader(block + start, block + end);
    } else if (inRename && end - start >= 4 + pathLength && memcmp(block + start, "xyz=", 4) == 0 &&
               memcmp(block + start + 4, batchPath, (size_t)pathLength) == 0) {
      long after = start + 4 + pathLength;
      if (after == size || block[after] == '\r' || block[after] == '\n') return start;
    }
    start = end + 1;
  }
  return -1;
}
