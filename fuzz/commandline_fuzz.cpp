// SPDX-License-Identifier: MIT
// Any command line, as Windows hands it to a program of the Windows build and the program's own
// scan of its switches reads it: the tail past the program's name lies inside the line and starts
// with no blank, and the scan stops at the line's end, making the run silent only for an X switch.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/command_tail.h"
#include "shell/globals.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy up to the first NUL, so that a read past the end is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');

  LPSTR tail = CommandTail(line.data());
  if (tail < line.data() || tail > line.data() + text.size()) std::abort();
  if (*tail == ' ' || *tail == '\t') std::abort();
  // Unquoted, the name ends at the first blank; quoted, at the closing quote.
  size_t skipped = static_cast<size_t>(tail - line.data());
  if (!text.empty() && text[0] != '"' && text.find_first_of(" \t") < skipped &&
      text.find_first_not_of(" \t", text.find_first_of(" \t")) < skipped)
    std::abort();

  SilentMode = 0;
  ScanCommandLine(tail);
  if (SilentMode != 0 && std::string(tail).find_first_of("xX") == std::string::npos) std::abort();
  SilentMode = 0;
  ScanCommandLine(line.data());
  if (SilentMode != 0 && text.find_first_of("xX") == std::string::npos) std::abort();
  SilentMode = 0;
  return 0;
}
