// SPDX-License-Identifier: MIT
// wsprintfA over any format text: the output never passes 1024 bytes with its NUL, and the
// result is the length of what was stored. Every argument slot holds the same text pointer, so
// any conversion the format asks for has an argument to read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {
const char kText[] = "C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string format(reinterpret_cast<const char*>(data), size);
  format = format.c_str();  // the format ends at its first NUL
  // Sixteen conversions at most, so that no more arguments are read than are passed.
  size_t percents = 0;
  for (char c : format) percents += c == '%';
  if (percents > 16) return 0;

  std::vector<char> buffer(1024);  // exactly the limit: the sanitizer sees any byte beyond
  const char* a = kText;
  int result = wsprintfA(buffer.data(), format.c_str(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
  if (result < 0 || result > 1023) std::abort();
  if (std::strlen(buffer.data()) != static_cast<size_t>(result)) std::abort();
  return 0;
}
