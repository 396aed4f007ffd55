// SPDX-License-Identifier: MIT
// Any text as a manifest's JSON: the place of a syntax error is told for exactly the texts the
// JSON reader refuses, and the place is one the text has (a line it holds, a column on that line).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/tidalix/json_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error = tidalix::JsonSyntaxError(text);
  bool valid = !nlohmann::json::parse(text, nullptr, false).is_discarded();
  if (valid != error.empty()) std::abort();
  if (valid) return 0;
  unsigned long line = 0, column = 0;
  int used = 0;
  if (std::sscanf(error.c_str(), "line %lu, column %lu: %n", &line, &column, &used) != 2 || used == 0) std::abort();
  // Lines and columns count from 1; the place may be just past the last character.
  unsigned long lines = 1, longest = 0, current = 0;
  for (char c : text) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      longest = std::max(longest, ++current);
    }
  }
  if (line < 1 || line > lines || column < 1 || column > longest + 1) std::abort();
  if (error.size() == static_cast<size_t>(used)) std::abort();  // and says what is wrong
  return 0;
}
