// SPDX-License-Identifier: MIT
// The command-line scan. Switches open with "-" or "/" and are known by their first letter; X in
// either case makes the run silent, S unattended, and L names the log file after an "=" ("/LOG=
// FILE", the name in double quotes when it holds a blank). A word without an opener ends the scan.
#include "shell/globals.h"
#include "shell/run_log.h"
#include "shell/shell.h"

// Copies the log file's name from `p` (just after the "="): up to a blank, or between double
// quotes. Returns the position after it. A name too long for the buffer names no file.
static const char* ScanLogName(const char* p) {
  char end = ' ';
  if (*p == '"') {
    end = '"';
    ++p;
  }
  int length = 0;
  while (*p != '\0' && *p != end) {
    if (length < MAX_PATH - 1) LogFileName[length] = *p;
    ++length;
    ++p;
  }
  LogFileName[length < MAX_PATH ? length : 0] = '\0';
  if (*p == '"') ++p;
  return p;
}

void ScanCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return;
  const char* p = commandLine;
  while (*p == ' ') ++p;
  while (*p == '-' || *p == '/') {
    ++p;
    if (*p == '\0') return;  // an opener at the end of the line
    char letter = *p++;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 'X') SilentMode = 1;
    if (letter == 'S') UnattendedMode = 1;
    if (letter == 'L') {
      while (*p != '\0' && *p != ' ' && *p != '=') ++p;
      if (*p == '=') p = ScanLogName(p + 1);
    }
    while (*p != '\0' && *p != ' ' && *p != '-' && *p != '/') ++p;
    while (*p == ' ') ++p;
  }
}
