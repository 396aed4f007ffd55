// The command-line scan. Switches open with "-" or "/" and are known by their first letter; X in
// either case makes the run silent. A word without an opener ends the scan.
#include "shell/globals.h"
#include "shell/shell.h"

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
    while (*p != '\0' && *p != ' ' && *p != '-' && *p != '/') ++p;
    while (*p == ' ') ++p;
  }
}
